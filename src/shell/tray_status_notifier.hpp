#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gio/gio.h>

#include "shell/tray_icons.hpp"

namespace vantrel::shell {

struct TrayMenuItem {
  std::string id;
  std::string label;

  bool operator==(const TrayMenuItem&) const = default;
};
using TrayMenu = std::vector<TrayMenuItem>;

struct TrayIconHandlers {
  // The icon's primary activation (a left click).
  std::function<void()> on_activate;
  // A menu item was chosen; the id of an item the menu does not hold arrives as its number.
  std::function<void(std::string_view item_id)> on_menu_item;
};

// A tray icon published as a StatusNotifierItem on a D-Bus session bus, with its menu exported as
// com.canonical.dbusmenu. It exists only when a StatusNotifierWatcher (the desktop's tray host) owns its
// name and accepts the registration, so nothing relies on a tray the user cannot see. A host that comes
// back after a restart gets the icon registered again.
//
// Create, change and drop it on the main thread; the handlers run there, from the thread-default main
// context current at creation. Dropping the last reference removes the icon.
class StatusNotifierTray {
 public:
  struct Options {
    // The item's Id property, by which hosts tell one application's icon from another's.
    std::string id;
    std::string tooltip;
    TrayImage image;
    TrayMenu menu;
    TrayIconHandlers handlers;
    // The longest wait for one answer of the bus or the tray host.
    std::chrono::milliseconds time_limit{2000};
  };

  static std::expected<std::shared_ptr<StatusNotifierTray>, std::string> create(GDBusConnection* bus,
                                                                              Options options);
  ~StatusNotifierTray();
  StatusNotifierTray(const StatusNotifierTray&) = delete;
  StatusNotifierTray& operator=(const StatusNotifierTray&) = delete;

  // Each announces the change to the tray host; an error when the bus did not take the announcement.
  std::expected<void, std::string> set_image(TrayImage image);
  std::expected<void, std::string> set_menu(TrayMenu menu);
  // The bus name the icon is registered under.
  const std::string& bus_name() const;

  struct Impl;

 private:
  explicit StatusNotifierTray(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

// A menu label as dbusmenu shows it: a single underscore would mark a mnemonic, so each is doubled.
std::string dbusmenu_label(std::string_view label);

inline constexpr const char* kStatusNotifierWatcherName = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kStatusNotifierItemPath = "/StatusNotifierItem";
inline constexpr const char* kTrayMenuPath = "/MenuBar";

}  // namespace vantrel::shell
