#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/embedded_assets.hpp"

namespace vantrel::shell {

struct AppIdentity {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  std::string description;
  std::string authors;
};

struct Rgba8 {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;
};

struct WindowSettings {
  std::string label;
  std::string entry_path;  // key of the entry page in the asset table
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool visible = false;
  bool decorations = true;
  bool resizable = true;
  bool zoom_hotkeys = false;
  Rgba8 background;
};

// Icon pixels: 4 bytes per pixel (red, green, blue, alpha), rows top to bottom.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// The fixed description of the program the shell reads once at start; read-only afterwards.
struct AppContext {
  AppIdentity identity;
  WindowSettings main_window;
  // The main window's icon until the set-up gives it its own; none when it could not be loaded.
  std::optional<RgbaImage> default_icon;
  std::span<const EmbeddedAsset> assets;
  // Shell operations ("plugin:family|operation") the interface may call.
  std::vector<std::string_view> allowed_operations;
  // Whether WebKitWebDriver may drive the main web view (builds with automation, --automation).
  bool automation = false;
};

}  // namespace vantrel::shell
