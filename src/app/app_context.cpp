/*
 * Assembles the program's fixed description for the shell: identity, the main window, a default
 * icon taken from the colour tray artwork, the embedded interface assets and the shell operations
 * the interface may call. The allow list lives in one constant array of string literals.
 * shell_operation_allow_list hands out a view of that array, and build_app_context copies the same
 * entries into the context, so the two always agree. build_app_context does all its work on each
 * call and keeps no state between calls.
 */
#include "app/app_context.hpp"

#include <array>

#include "app/ui_assets.hpp"
#include "shell/tray_icons.hpp"

namespace vantrel::app {

namespace {

// Every entry is for the main window and the embedded interface only; the program's own commands
// are not listed and always reach the dispatcher.
constexpr std::array<std::string_view, 101> kAllowList{
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|supports_multiple_windows",
    "plugin:app|toolkit_version",
    "plugin:app|version",
    "plugin:dialog|open",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|set_webview_zoom",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|activity_name",
    "plugin:window|available_monitors",
    "plugin:window|close",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|destroy",
    "plugin:window|get_all_windows",
    "plugin:window|hide",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|minimize",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|scene_identifier",
    "plugin:window|show",
    "plugin:window|start_dragging",
    "plugin:window|theme",
    "plugin:window|title",
    "plugin:window|toggle_maximize",
};

// The desktop's standard icon size in pixels.
constexpr std::uint32_t kStandardIconSize = 32;

// The program's artwork is the colour set of the tray icons. Any failure leaves the window without an
// icon of its own; nothing is reported.
std::optional<shell::RgbaImage> load_default_icon() {
  // Takes the first colour row at the standard size and skips rows of other sizes. If that row
  // fails to decode, the search ends with no icon and no later row is tried. If no row has that
  // size, there is also no icon.
  for (const auto& row : shell::tray_icon_rows(shell::TrayIconStyle::Color)) {
    if (row.size != kStandardIconSize) continue;
    auto image = shell::decode_png_rgba(row.png);
    if (!image) return std::nullopt;
    // Repacks the decoded pixels into the shell's image type, moving the RGBA bytes rather than
    // copying them.
    return shell::RgbaImage{image->width, image->height, std::move(image->rgba)};
  }
  return std::nullopt;
}

}  // namespace

// The view points into a static constant array, so it stays valid for the whole life of the
// program.
std::span<const std::string_view> shell_operation_allow_list() { return kAllowList; }

shell::AppContext build_app_context(bool automation) {
  shell::AppContext context;
  // VANTREL_VERSION must be defined as a macro at compile time. The identifier is the same string
  // app_main uses to name the instance socket and lock.
  context.identity = {
      .product_name = "Vantrel",
      .version = VANTREL_VERSION,
      .identifier = "com.vantrel",
      .package_name = "vantrel",
      .description = "Vantrel - scrcpy launcher",
      .authors = "Vantrel",
  };
  // The window starts hidden. It can grow freely and narrow down to 1000 pixels, but its minimum
  // height equals its default of 720, so it never gets shorter. The background is fully opaque
  // (alpha 255), and the browser zoom keys are off.
  context.main_window = {
      .label = "main",
      .entry_path = "/index.html",
      .title = "Vantrel",
      .width = 1100,
      .height = 720,
      .min_width = 1000,
      .min_height = 720,
      .visible = false,
      .decorations = true,
      .resizable = true,
      .zoom_hotkeys = false,
      .background = {11, 13, 17, 255},
  };
  // Can be empty, and the window then has no icon of its own, with no error reported.
  context.default_icon = load_default_icon();
  context.assets = embedded_ui_assets();
  // The string views refer to literals with static storage, so the copies held in the context
  // never dangle.
  context.allowed_operations.assign(kAllowList.begin(), kAllowList.end());
  context.automation = automation;
  return context;
}

}  // namespace vantrel::app
