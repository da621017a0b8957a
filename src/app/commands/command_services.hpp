#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.hpp"
#include "config/config_writer.hpp"
#include "config/pending_deletes.hpp"
#include "config/user_error.hpp"
#include "device/device_statuses.hpp"
#include "device/wireless_context.hpp"
#include "download/update_check.hpp"
#include "install/runtime_install_context.hpp"
#include "local_control/runtime_status.hpp"
#include "platform/app_paths.hpp"
#include "platform/detached_process.hpp"
#include "self_update/app_update_host.hpp"
#include "self_update/app_update_state.hpp"
#include "session/app_list_parser.hpp"
#include "session/open_app_records.hpp"
#include "session/session_record.hpp"
#include "session/session_start.hpp"
#include "shell/app_flags.hpp"
#include "shell/system_fonts.hpp"
#include "shell/tray.hpp"
#include "state/guarded.hpp"

namespace vantrel::app::commands {

// What the commands ask of the desktop: the window, the system shell, the program's end. The program
// wires the shell's operations; tests record the calls.
struct Desktop {
  // Shows, restores and focuses the main window for a stated reason.
  std::function<std::expected<void, std::string>(std::string_view reason)> show_main_window{};
  // A directory in the file manager.
  std::function<std::expected<void, std::string>(const std::filesystem::path& dir)> explore_path{};
  // A web address in the browser.
  std::function<std::expected<void, std::string>(std::string_view url)> open_url{};
  // A file with its registered handler (the system's package installer for a Debian package).
  std::function<std::expected<void, std::string>(const std::filesystem::path& file)> open_path{};
  // Asks the application to end with this exit code; the exit steps follow.
  std::function<void(int exit_code)> request_exit{};
  // Starts a program that outlives this process (the updated program).
  std::function<std::expected<int, std::string>(const std::filesystem::path& program, std::vector<std::string> args)>
      start_program = [](const std::filesystem::path& program, std::vector<std::string> args) {
        return platform::start_detached(program, args);
      };
  // The installed font families (blocking).
  shell::FontScan scan_fonts{};
};

// What the commands ask of the device statuses and the sessions.
struct LiveDevices {
  // Sends "device-status" when the payload changed since the last one.
  std::function<void()> emit_device_status{};
  // Asks the adb server for its transport list now and records it.
  std::function<void()> refresh_transports{};
  // In the configuration copy: checks the new port of a Wi-Fi device ("device.invalid",
  // "device.notFound", "wireless.notWireless") and sets it.
  std::function<std::expected<void, config::UserError>(config::AppConfig& copy, std::string_view device_id,
                                                       std::uint32_t port)>
      validate_wifi_port_change{};
  // Retires the device (no new start of it; one under way gives up before it spawns) and waits a while
  // for its starts under way, stops its running sessions together (3 s grace, going on after a failure),
  // then forgets its ended session records and, when it stopped or forgot any, sends "session-changed"
  // and "device-status". The retirement, to hold until the device has left the configuration; or the
  // first stop failure's text, and then nothing is forgotten and the device is no longer retired.
  std::function<std::expected<session::SessionStartLocks::Retirement, std::string>(std::string_view device_id)>
      end_device_sessions{};
  // Asks every running session to end, 0.5 s grace each.
  std::function<void()> stop_all_sessions{};
  // The number of distinct devices with a running session or a start under way (a runtime install is
  // refused while any).
  std::function<std::size_t()> running_session_devices{};
  // The statuses computed now, as the interface's own read (its answer counts as delivered).
  std::function<device::DeviceStatusPayload()> current_device_status{};
  // Every session, running or ended, as the interface lists them.
  std::function<std::vector<session::SessionInfo>()> list_sessions{};
  // The session's kept output joined by "\n"; nullopt for an unknown id.
  std::function<std::optional<std::string>(std::string_view session_id)> session_log{};
  // Empties the session's kept output; false for an unknown id.
  std::function<bool(std::string_view session_id)> clear_session_log{};
};

// What the Wi-Fi and session commands work with; the program gives both when it builds the services.
struct Mirroring {
  session::SessionStartContext* start = nullptr;
  device::WirelessContext* wireless = nullptr;
};

// What the app commands ask of the sessions: a device's app list and opening one of its apps. Both
// block on the device and its adb.
struct DeviceApps {
  std::function<std::expected<std::vector<session::AppEntry>, config::UserError>(std::string_view device_id)> list{};
  std::function<std::expected<session::OpenAppResult, config::UserError>(const session::OpenAppRequest& request)>
      open{};
};

// What the commands ask of the local control service.
struct LocalControl {
  // Re-applies the switch in the background after a saved configuration.
  std::function<void(bool enabled)> reapply{};
  std::function<local_control::RuntimeStatus()> status{};
};

// Everything a command handler may reach: the shared records it changes, the download and update
// surroundings, and the outside operations as callables. The program builds one for its whole run.
struct CommandServices {
  const platform::AppLocation& location;
  state::Guarded<config::AppConfig>& config;
  // Every command that changes the configuration writes it through this one.
  config::ConfigWriter& config_writer;
  // The device deletes asked for whose edit has not been made yet; the exit makes what is left.
  config::PendingDeletes& pending_deletes;
  shell::AppFlags& flags;
  shell::TrayState& tray;
  shell::SystemFontCache& fonts;
  install::RuntimeInstallContext& install;
  download::ReleaseAccess& releases;
  self_update::AppUpdateSlots& app_update;
  const self_update::AppUpdateHost& app_update_host;
  // Asked to stop at exit; checks and downloads watch it.
  std::stop_token stop{};
  // Hands work to the runtime's blocking pool; work that never runs is destroyed.
  std::function<void(std::move_only_function<void()> work)> post_blocking{};
  // The same, one at a time in the order posted.
  std::function<void(std::move_only_function<void()> work)> post_ordered{};
  Desktop desktop{};
  LiveDevices devices{};
  LocalControl local_control{};
  Mirroring mirroring{};
  DeviceApps apps{};
};

}  // namespace vantrel::app::commands
