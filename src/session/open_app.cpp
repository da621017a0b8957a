/*
 * Opens an app on a device in one of two ways. open_app checks the trimmed package name and finds
 * the device. Then it either starts a second scrcpy session that launches the app itself
 * (open_in_new_window, start_app_window, publish_started_sessions), or, in current-window mode,
 * picks the display that the device's running sessions show and starts the launcher activity there
 * through the runtime's adb. Only a started window sends "session-changed" and the device
 * statuses; the current-window path only snapshots the session list for its answer.
 */
#include "session/open_app.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "config/logger.hpp"
#include "platform/printable_text.hpp"
#include "platform/unicode_space.hpp"
#include "runtime/adb_tool.hpp"
#include "runtime/runtime_names.hpp"
#include "session/app_start_args.hpp"
#include "session/apps_log_target.hpp"
#include "session/arg_lookup.hpp"
#include "session/launcher_activity.hpp"
#include "session/session_stop.hpp"

namespace vantrel::session {
namespace {

using Kind = DisplayTarget::Kind;

config::UserError error_with_detail(std::string_view code, std::string_view detail) {
  return config::user_error_with_detail(config::make_user_error(code), detail);
}

// The started window's answer, after "session-changed" and the device statuses went out. A given notice
// replaces the one about a shared window slot.
OpenAppResult publish_started_sessions(const OpenAppSources& sources, const StartedSession& started,
                                       std::optional<config::UserMessage> notice) {
  OpenAppResult result;
  result.startedWindow = true;
  // One snapshot serves both the event and the answer, so the two always agree.
  result.sessions = snapshot_session_infos(sources.sessions);
  emit_session_changed(sources.events, result.sessions);
  if (sources.emit_device_status) sources.emit_device_status();
  result.warning = started.warning;
  // A notice from the caller, such as "apps.fallbackNewWindow", takes the place of the slot-reuse
  // notice, so the answer carries at most one notice.
  if (!notice && started.slotReused) notice = config::make_user_message("session.windowArrangementDegraded");
  result.notice = std::move(notice);
  return result;
}

std::expected<OpenAppResult, config::UserError> start_app_window(const OpenAppSources& sources,
                                                                 const config::Device& device,
                                                                 const std::vector<std::string>& args,
                                                                 std::optional<config::UserMessage> notice) {
  // true lets the device get a second session beside the ones it already runs.
  auto started = sources.start_session(device, args, true);
  if (!started) return std::unexpected(started.error());
  return publish_started_sessions(sources, *started, std::move(notice));
}

std::expected<OpenAppResult, config::UserError> open_in_new_window(const OpenAppSources& sources,
                                                                   const config::Device& device,
                                                                   const OpenAppRequest& request,
                                                                   std::string_view package,
                                                                   const std::vector<SessionRecord>& running) {
  // Checked before any start, so no process is spawned when the arguments turn control off.
  if (has_arg(request.args, "--no-control")) return std::unexpected(config::make_user_error("apps.controlDisabled"));
  // Whether any running session of the device already shows its main display. It goes into
  // building the new window's arguments.
  const bool main_display_shown = std::ranges::any_of(running, [](const SessionRecord& session) {
    return session_display_target(session.args).kind == Kind::MainDisplay;
  });
  return start_app_window(sources, device, new_app_window_args(request.args, package, main_display_shown),
                          std::nullopt);
}

// Starts the launcher activity of the package on a display of the device through the runtime's adb.
std::expected<void, config::UserError> start_launcher_activity(const OpenAppSources& sources,
                                                                std::string_view serial, std::string_view package,
                                                                std::optional<std::int32_t> display_id) {
  auto runtime_dir = sources.runtime_ready();
  if (!runtime_dir) return std::unexpected(runtime_dir.error());
  const auto adb = runtime::adb_program(*runtime_dir);
  std::error_code ignored;
  // The error_code overload does not throw. A failed status check counts as no file.
  if (!std::filesystem::is_regular_file(adb, ignored)) {
    return std::unexpected(error_with_detail("session.environmentNotReady",
                                             fmt::format("运行环境内未找到 {}", runtime::kAdbProgramName)));
  }

  const auto resolved = runtime::run_adb_with_timeout(adb, runtime::adb_resolve_launcher_command(serial, package),
                                                      sources.environment, {.stop = sources.stop});
  // A failed or stopped adb run becomes "apps.openFailed" with adb's error text as detail.
  if (!resolved) return std::unexpected(error_with_detail("apps.openFailed", resolved.error()));
  const auto component = launcher_component(*resolved);
  if (!component) {
    return std::unexpected(
        error_with_detail("apps.activityNotFound", fmt::format("无法解析 {} 的启动 Activity", package)));
  }

  const auto started =
      runtime::run_adb_with_timeout(adb, runtime::adb_start_activity_command(serial, display_id, *component),
                                    sources.environment, {.stop = sources.stop});
  if (!started) return std::unexpected(error_with_detail("apps.openFailed", started.error()));
  // adb can end well yet report a failure in its output. That output, trimmed, becomes the detail.
  if (activity_start_failed(*started)) {
    return std::unexpected(error_with_detail("apps.openFailed", platform::trim_unicode_whitespace(*started)));
  }
  return {};
}

std::expected<OpenAppResult, config::UserError> open_in_current_window(const OpenAppSources& sources,
                                                                       const config::Device& device,
                                                                       const OpenAppRequest& request,
                                                                       std::string_view package) {
  const std::vector<SessionRecord> running = running_sessions_of_device(sources.sessions, device.id);
  // With no running session there is no display to reuse. The empty list also tells the new window
  // that no main display is shown.
  if (running.empty()) return open_in_new_window(sources, device, request, package, running);

  std::vector<DisplayTarget> targets;
  targets.reserve(running.size());
  for (const SessionRecord& session : running) targets.push_back(session_display_target(session.args));
  // Gives the first target of that kind, or targets.end() when none of the sessions shows it.
  const auto shows = [&](Kind kind) {
    return std::ranges::find(targets, kind, &DisplayTarget::kind);
  };

  std::optional<std::int32_t> display_id;
  std::optional<config::UserMessage> notice;
  // Priority is main display, then explicit display, then virtual display, then none. Example:
  // sessions showing a virtual display and display 2 open the app on display 2.
  if (shows(Kind::MainDisplay) != targets.end()) {
    // The main display is where the app appears without a display number.
  } else if (const auto explicit_display = shows(Kind::ExplicitDisplay); explicit_display != targets.end()) {
    // The display number comes from the first session that names one.
    display_id = explicit_display->display_id;
  } else if (shows(Kind::VirtualDisplay) != targets.end()) {
    // A virtual display belongs to its session: the app gets a window of its own instead.
    return start_app_window(sources, device, with_start_app_arg(request.args, package),
                            config::make_user_message("apps.fallbackNewWindow"));
  } else {
    // No session shows a display: display_id stays empty, so the app starts without a display
    // number, together with a notice.
    notice = config::make_user_message("apps.headlessNotice");
  }

  // The first running session's connection id serves as the adb serial for the device.
  const std::string& serial = running.front().connectionId;
  if (auto started = start_launcher_activity(sources, serial, package, display_id); !started) {
    return std::unexpected(started.error());
  }
  config::log_info(kAppsLogTarget, fmt::format("当前窗口打开「{}」（设备「{}」，连接标识 {}）", package,
                                           platform::printable_text(device.alias), platform::printable_text(serial)));
  // startedWindow stays false and nothing is emitted, because the session list has not changed.
  OpenAppResult result;
  result.sessions = snapshot_session_infos(sources.sessions);
  result.notice = std::move(notice);
  return result;
}

}  // namespace

std::expected<OpenAppResult, config::UserError> open_app(const OpenAppSources& sources, const OpenAppRequest& request) {
  // A trimmed copy. Only this checked name is used from here on, for both paths.
  const std::string package(platform::trim_unicode_whitespace(request.packageName));
  if (!is_valid_package_name(package)) return std::unexpected(config::make_user_error("apps.packageInvalid"));
  auto device = find_device(sources.config, request.deviceId);
  if (!device) return std::unexpected(device.error());

  // The mode is compared exactly, so any other spelling or letter case ends in the unknown-mode
  // error.
  if (request.mode == "currentWindow") return open_in_current_window(sources, *device, request, package);
  if (request.mode == "newWindow") {
    return open_in_new_window(sources, *device, request, package,
                              running_sessions_of_device(sources.sessions, device->id));
  }
  return std::unexpected(error_with_detail("apps.openFailed", fmt::format("未知的打开方式：{}", request.mode)));
}

}  // namespace vantrel::session
