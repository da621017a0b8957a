/*
 * Sets up and drives the program's tray icon. TrayController::create_tray loads the icon image for
 * the monitor scale and builds the two-item menu from labels chosen by language. It uses the given
 * bus, or fetches the session bus when none is given, and creates a StatusNotifierTray whose
 * handlers call back into the controller; the icon is then stored in the shared TrayState and
 * marked available. A click shows the main window through TrayActions. The quit item marks the app
 * as exiting, asks the interface to quit and arms a timer that ends the program itself if the
 * interface does not, and remove_tray drops the icon at exit.
 */
#include "shell/tray.hpp"

#include <fmt/format.h>

#include "config/logger.hpp"
#include "platform/main_thread_check.hpp"
#include "shell/glib_ptr.hpp"

namespace vantrel::shell {
namespace {

// Two log channels: "tray" for the icon's own events, "app" for failures while creating it.
constexpr std::string_view kTrayLog = "tray";
constexpr std::string_view kAppLog = "app";

// The explicit length lets a view that does not end in NUL be checked; GLib treats any NUL byte
// inside that length as invalid UTF-8.
bool valid_utf8(std::string_view text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

}  // namespace

TrayMenuLabels tray_menu_labels_for_language(std::string_view language) {
  // Exact comparison only, so "en-US" or "EN" get the Chinese labels.
  if (language == "en") return {"Show Vantrel", "Quit"};
  return {"显示主界面", "退出"};
}

std::expected<TrayMenu, std::string> build_tray_menu(std::string_view show_label, std::string_view quit_label) {
  if (!valid_utf8(show_label) || !valid_utf8(quit_label)) {
    return std::unexpected(std::string("托盘菜单文案不是有效的 UTF-8 文本"));
  }
  // The item ids "show" and "quit" are the strings on_tray_menu_event compares against when an
  // item is chosen.
  return TrayMenu{{"show", std::string(show_label)}, {"quit", std::string(quit_label)}};
}

TrayController::TrayController(TrayState& state, AppFlags& flags, TrayActions actions, TrayTiming timing)
    : state_(state), flags_(flags), actions_(std::move(actions)), timing_(timing) {}

TrayController::~TrayController() {
  // The icon's handlers point here, so it must not outlive the controller.
  remove_tray();
}

void TrayController::create_tray(GDBusConnection* bus, std::string_view icon_style, std::string_view language,
                                 double scale) {
  // Image and menu are built before any bus is touched, so a broken icon or label fails without
  // opening a session connection.
  platform::assert_main_thread();
  auto image = load_tray_icon(icon_style, scale);
  if (!image) {
    config::log_warn(kAppLog, image.error());
    return;
  }
  const TrayMenuLabels labels = tray_menu_labels_for_language(language);
  auto menu = build_tray_menu(labels.show, labels.quit);
  if (!menu) {
    config::log_warn(kAppLog, menu.error());
    return;
  }

  // A connection fetched here is kept in session_bus_ so it lives as long as the controller; a bus
  // passed in by the caller is never stored or released here.
  if (bus == nullptr) {
    auto session = tray_session_bus();
    if (!session) {
      config::log_warn(kAppLog, fmt::format("创建托盘失败：{}", session.error()));
      return;
    }
    session_bus_ = std::move(*session);
    bus = session_bus_.get();
  }

  // Both handlers only forward into the controller: a left click of the icon, and a chosen menu
  // item with its id string.
  TrayIconHandlers handlers{
      [this] { on_tray_activate(); },
      [this](std::string_view item_id) { on_tray_menu_event(item_id); },
  };
  auto icon = StatusNotifierTray::create(
      bus, {kTrayId, kTrayTooltip, std::move(*image), std::move(*menu), std::move(handlers), timing_.bus_time_limit});
  if (!icon) {
    config::log_warn(kAppLog, fmt::format("创建托盘失败：{}", icon.error()));
    return;
  }
  state_.icon.put(std::move(*icon));
  state_.available.exchange(true);
  config::log_info(kTrayLog, "托盘图标已创建");
}

void TrayController::create_tray(std::string_view icon_style, std::string_view language) {
  // Example: on a monitor with scale factor 2 the icon asks for a 32 px image.
  create_tray(nullptr, icon_style, language, tray_scale_factor());
}

void TrayController::on_tray_activate() { show_from_tray(); }

void TrayController::on_tray_menu_event(std::string_view item_id) {
  platform::assert_main_thread();
  // An id that is neither "show" nor "quit", such as a number passed on for a menu entry that no
  // longer exists, is only logged.
  if (item_id == "show") {
    show_from_tray();
  } else if (item_id == "quit") {
    quit_from_tray();
  } else {
    config::log_warn(kTrayLog, fmt::format("未知托盘菜单项 {}", item_id));
  }
}

void TrayController::show_from_tray() {
  // Without a show action a click does nothing and logs nothing.
  if (!actions_.show_main_window) return;
  if (auto shown = actions_.show_main_window(kTrayShowReason); !shown) {
    config::log_warn(kTrayLog, fmt::format("托盘显示主窗口失败：{}", shown.error()));
  }
}

void TrayController::quit_from_tray() {
  config::log_info(kTrayLog, "托盘退出：请求退出应用");
  // The exiting flag is set first, so it is already set on every path that ends the program below.
  flags_.app_exiting.exchange(true);
  // Starts as an error so that a missing emit action takes the same direct-exit path as a failed
  // emit.
  std::expected<void, std::string> emitted = std::unexpected(std::string("没有界面可以通知"));
  if (actions_.emit_quit_requested) emitted = actions_.emit_quit_requested();
  if (!emitted) {
    config::log_warn(kTrayLog, fmt::format("托盘退出事件发送失败，直接退出：{}", emitted.error()));
    // Exit code 0: quitting from the tray is treated as a normal end.
    if (actions_.request_exit) actions_.request_exit(0);
    return;
  }

  // The interface normally ends the program itself; this ends it when the interface does not.
  fallback_timers_.schedule(timing_.quit_fallback, [this] {
    config::log_warn(kTrayLog, "托盘退出：前端未在期限内响应，直接退出");
    // Runs after timing_.quit_fallback, 1500 ms by default, unless the controller is destroyed
    // first, which cancels the timer.
    if (actions_.request_exit) actions_.request_exit(0);
  });
}

void TrayController::remove_tray() {
  platform::assert_main_thread();
  // With no available icon there is nothing to remove, so a repeated call or a call after a failed
  // creation returns at once.
  if (!state_.available.load()) return;
  std::shared_ptr<StatusNotifierTray> icon = state_.icon.take();
  icon.reset();  // the last reference: the icon leaves the tray host
  state_.available.exchange(false);
  config::log_info(kTrayLog, "托盘图标已移除");
}

std::expected<BusConnection, std::string> tray_session_bus() {
  GError* error = nullptr;
  // The call returns its own reference to the session connection, which the deleter below releases
  // with g_object_unref.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    // The message is read out before the error is freed.
    std::string message = gerror_message(error, "没有会话总线");
    if (error != nullptr) g_error_free(error);
    return std::unexpected(std::move(message));
  }
  return BusConnection(bus, [](GDBusConnection* connection) { g_object_unref(connection); });
}

}  // namespace vantrel::shell
