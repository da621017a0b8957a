/*
 * Handles the interface's window, tray, link and local-service commands. Each one reads or flips
 * the shared flags in the services, or passes a URL, path or tray change to the desktop and tray
 * handles, then maps any failure to a command error. A success answers null, except for the status
 * queries.
 */
#include "app/commands/window_commands.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "config/logger.hpp"
#include "platform/file_io.hpp"
#include "platform/unicode_space.hpp"
#include "shell/tray_icons.hpp"

namespace vantrel::app::commands {

namespace {

// Joins the link names in table order, for example "repo / license / website", so the unknown-link
// error can list the accepted ones.
std::string link_names() {
  std::string names;
  for (const auto& link : kExternalLinks) {
    if (!names.empty()) names += " / ";
    names += link.name;
  }
  return names;
}

// substr clamps to the text's length, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

// Opens the first table entry whose name matches exactly. A failed open carries the desktop's
// error text, and no match gives "link.unknown" with the list of available names.
CommandResult open_external_link(CommandServices& services, std::string link) {
  for (const auto& candidate : kExternalLinks) {
    if (candidate.name != link) continue;
    if (auto opened = services.desktop.open_url(candidate.url); !opened) {
      return command_error(config::user_error_with_detail(config::make_user_error("link.openFailed"), opened.error()));
    }
    return Json(nullptr);
  }
  return command_error(config::user_error_with_detail(
      config::make_user_error("link.unknown"), fmt::format("未知的链接标识「{}」（可用：{}）", link, link_names())));
}

CommandResult open_log_dir(CommandServices& services) {
  const auto& app_data = services.location.app_data_dir;
  if (!app_data) return command_error(app_data.error());
  const auto dir = config::log_dir_path(*app_data);
  std::error_code error;
  // symlink_status makes a dangling symlink count as existing, so no directory is created over it.
  // A failed status check also leads to the creation attempt, and that attempt's error is the one
  // reported.
  if (!std::filesystem::exists(std::filesystem::symlink_status(dir, error))) {
    std::filesystem::create_directories(dir, error);
    if (error) return command_error(platform::error_text(error));
  }
  return to_command_result(services.desktop.explore_path(dir));
}

// While the window is hidden to the tray the request is skipped, but it still succeeds.
CommandResult bring_main_window_to_front(CommandServices& services) {
  if (services.flags.main_window_hidden_to_tray.load()) {
    config::log_info("app", "主窗口已收进托盘（最后一个设备已断开），跳过前台化");
    return Json(nullptr);
  }
  return to_command_result(services.desktop.show_main_window("最后一个设备已断开"));
}

CommandResult get_tray_status(CommandServices& services) { return Json(services.tray.available.load()); }

// An unknown style falls back to the colour icon with a warning instead of failing.
CommandResult set_tray_icon_style(CommandServices& services, std::string style) {
  if (style != "white" && style != "black" && style != "color") {
    config::log_warn("tray", fmt::format("未知托盘图标样式 {}，按彩色处理", style));
    style = "color";
  }
  // Works on a copy of the shared tray handle; an empty copy means there is no tray.
  const auto icon = services.tray.icon.copy();
  if (!icon) return command_error("托盘不可用");
  auto image = shell::load_tray_icon(style, shell::tray_scale_factor());
  if (!image) return command_error(image.error());
  if (auto shown = icon->set_image(std::move(*image)); !shown) {
    return command_error(fmt::format("切换托盘图标失败：{}", shown.error()));
  }
  config::log_info("tray", fmt::format("托盘图标样式切换为 {}", style));
  return Json(nullptr);
}

// Both labels are trimmed of Unicode whitespace and checked before the tray, so blank labels are
// refused even without a tray. A missing tray, unlike in set_tray_icon_style, is a silent success.
CommandResult set_tray_menu_labels(CommandServices& services, std::string show, std::string quit) {
  const std::string_view show_label = platform::trim_unicode_whitespace(show);
  const std::string_view quit_label = platform::trim_unicode_whitespace(quit);
  if (show_label.empty() || quit_label.empty()) return command_error("托盘菜单文案不能为空");
  const auto icon = services.tray.icon.copy();
  if (!icon) return Json(nullptr);
  auto menu = shell::build_tray_menu(show_label, quit_label);
  if (!menu) return command_error(menu.error());
  if (auto shown = icon->set_menu(std::move(*menu)); !shown) {
    return command_error(fmt::format("更新托盘菜单失败：{}", shown.error()));
  }
  return Json(nullptr);
}

// The exchange is used as a plain store; the previous value is discarded.
CommandResult set_tray_hidden(CommandServices& services, bool hidden) {
  services.flags.main_window_hidden_to_tray.exchange(hidden);
  config::log_info("app", hidden ? "主窗口已收进托盘" : "主窗口隐藏状态已清除");
  return Json(nullptr);
}

CommandResult mark_app_exiting(CommandServices& services) {
  services.flags.app_exiting.exchange(true);
  config::log_info("app", "关闭请求：按直接退出处理");
  return Json(nullptr);
}

// With no status callback, a default RuntimeStatus is reported.
CommandResult get_local_control_status(CommandServices& services) {
  return Json(local_control::serialize_runtime_status(
      services.local_control.status ? services.local_control.status() : local_control::RuntimeStatus{}));
}

CommandResult open_local_control_docs(CommandServices& services) {
  const auto status = services.local_control.status ? services.local_control.status() : local_control::RuntimeStatus{};
  if (status.status != local_control::RuntimeStatusKind::Running) return command_error("本地服务未运行。");
  const auto& url = status.apiDocsUrl;
  if (!url || !(starts_with(*url, "http://127.0.0.1:") || starts_with(*url, "http://localhost:"))) {
    return command_error("接口文档地址不可用。");
  }
  return to_command_result(services.desktop.open_url(*url));
}

CommandResult open_tovu_project_page(CommandServices& services) {
  return to_command_result(services.desktop.open_url(kTovuProjectPage));
}

}  // namespace vantrel::app::commands
