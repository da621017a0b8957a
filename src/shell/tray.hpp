#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gio/gio.h>

#include "shell/app_flags.hpp"
#include "shell/context_timers.hpp"
#include "shell/tray_icons.hpp"
#include "shell/tray_status_notifier.hpp"
#include "state/guarded.hpp"

namespace vantrel::shell {

// The shared tray record: the icon (once created) and whether a tray icon is available. The slot's lock
// is held only to store, copy or take the handle; calls into the icon happen after it is released.
struct TrayState {
  state::Guarded<std::shared_ptr<StatusNotifierTray>> icon;
  std::atomic<bool> available{false};
};

struct TrayMenuLabels {
  std::string show;
  std::string quit;

  bool operator==(const TrayMenuLabels&) const = default;
};

// Labels until the interface sends its own: English for the language "en" exactly, Chinese otherwise.
TrayMenuLabels tray_menu_labels_for_language(std::string_view language);

// The two-item menu: "show" then "quit" with the given labels. Labels must be valid UTF-8.
std::expected<TrayMenu, std::string> build_tray_menu(std::string_view show_label, std::string_view quit_label);

inline constexpr const char* kTrayId = "main";
inline constexpr const char* kTrayTooltip = "Vantrel";
inline constexpr const char* kTrayShowReason = "托盘图标";
inline constexpr const char* kTrayQuitEvent = "tray-quit-requested";

using BusConnection = std::shared_ptr<GDBusConnection>;
// The user's session bus for the tray; an error text when there is none.
std::expected<BusConnection, std::string> tray_session_bus();

// What the tray's handlers ask of the application.
struct TrayActions {
  std::function<std::expected<void, std::string>(std::string_view reason)> show_main_window;
  // Emits "tray-quit-requested" (no payload) to the interface; an error when it cannot be delivered.
  std::function<std::expected<void, std::string>()> emit_quit_requested;
  // Asks the application to end with the exit code.
  std::function<void(int exit_code)> request_exit;
};

struct TrayTiming {
  // How long the quit item waits for the interface's own quit before ending the program itself.
  std::chrono::milliseconds quit_fallback{1500};
  // The longest wait for one answer of the bus or the tray host while creating the icon.
  std::chrono::milliseconds bus_time_limit{2000};
};

// The program's tray icon: creation at set-up, the icon and menu handlers, the quit item's fallback and
// removal at exit. Lives on the main thread; the quit fallback is a timer of the main context current at
// construction and is cancelled when the controller is destroyed.
class TrayController {
 public:
  TrayController(TrayState& state, AppFlags& flags, TrayActions actions, TrayTiming timing = {});
  // Removes the icon first: its handlers point here.
  ~TrayController();
  TrayController(const TrayController&) = delete;
  TrayController& operator=(const TrayController&) = delete;

  // Builds the image, menu and icon on the bus (null: the user's session bus) and stores the icon in the
  // state. Every failure is logged and leaves the program without a tray (state stays empty, not
  // available).
  void create_tray(GDBusConnection* bus, std::string_view icon_style, std::string_view language, double scale);
  // The same on the user's session bus at the primary monitor's scale (main thread, after gtk_init).
  void create_tray(std::string_view icon_style, std::string_view language);

  // A left click of the icon.
  void on_tray_activate();
  // A chosen menu item: "show", "quit" or anything else (logged).
  void on_tray_menu_event(std::string_view item_id);

  // The exit step: removes the icon when one is available.
  void remove_tray();

 private:
  void show_from_tray();
  void quit_from_tray();

  TrayState& state_;
  AppFlags& flags_;
  TrayActions actions_;
  TrayTiming timing_;
  BusConnection session_bus_;
  ContextTimers fallback_timers_;
};

}  // namespace vantrel::shell
