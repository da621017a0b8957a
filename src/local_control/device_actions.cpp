/*
 * Carries out the blocking connect and disconnect of one configured device for the local service,
 * on top of the session registry. Both first look the device up in the configuration, then change
 * sessions, then take a fresh snapshot of all sessions. They then emit "session-changed" and the
 * device statuses so the interface stays in step. Connecting builds the scrcpy arguments from the
 * saved options under the configuration's guard, then starts the session outside that guard.
 */
#include "local_control/device_actions.hpp"

#include "options/effective_options.hpp"
#include "options/scrcpy_args.hpp"
#include "session/session_stop.hpp"

namespace vantrel::local_control {

namespace {

// This is the message code attached when the start reports slotReused.
constexpr std::string_view kWindowsDegraded = "session.windowArrangementDegraded";

// The options layer reads the overrides as the interface writes them: id -> {enabled, values}.
options::OptionsJson override_of_device(const config::AppConfig& config, std::string_view device_id) {
  // The result holds at most this one device's entry, so the options layer sees no other device's
  // override.
  options::OptionsJson overrides = options::OptionsJson::object();
  const auto found = config.overrides.find(std::string(device_id));
  if (found != config.overrides.end()) {
    overrides[found->first] = {{"enabled", found->second.enabled},
                               {"values", options::OptionsJson(found->second.values)}};
  }
  return overrides;
}

}  // namespace

std::vector<std::string> saved_options_args(const config::AppConfig& config, std::string_view device_id,
                                            std::string_view record_path) {
  const auto effective = options::effective_device_options(options::OptionsJson(config.defaults),
                                                           override_of_device(config, device_id),
                                                           options::OptionsJson(config.migrations), device_id,
                                                           record_path);
  // The invalid and override references reported by the options layer are passed on together with
  // the options.
  return options::options_to_scrcpy_args(effective.options, effective.invalid_refs, effective.override_refs);
}

std::expected<SavedOptionsConnect, config::UserError> connect_with_saved_options(DeviceActionLinks& links,
                                                                                 std::string_view device_id) {
  auto device = session::find_device(links.config, device_id);
  if (!device) return std::unexpected(std::move(device.error()));
  const std::vector<std::string> args =
      links.config.with([&](const config::AppConfig& config) {
        return saved_options_args(config, device_id, links.builtin_record_path);
      });

  // Without a start function, the connect fails as session.startFailed instead of calling an empty
  // function.
  auto started = links.start_session ? links.start_session(*device, args, false)
                                     : std::unexpected(config::make_user_error("session.startFailed"));
  if (!started) return std::unexpected(std::move(started.error()));

  SavedOptionsConnect result;
  result.start_warning = std::move(started->warning);
  // A reused slot is reported as degraded with the window-arrangement message, but the session
  // still counts as started.
  result.degraded = started->slotReused;
  if (started->slotReused) result.warning = config::make_user_message(kWindowsDegraded);
  result.sessions = session::snapshot_session_infos(links.sessions);
  session::emit_session_changed(links.statuses.events, result.sessions);
  device::emit_device_status(links.statuses);
  return result;
}

std::expected<std::vector<session::SessionInfo>, config::UserError> stop_device_sessions_for_api(
    DeviceActionLinks& links, std::string_view device_id) {
  auto device = session::find_device(links.config, device_id);
  if (!device) return std::unexpected(std::move(device.error()));
  // When nothing is running, the list is returned without stopping anything or emitting any event.
  if (session::running_sessions_of_device(links.sessions, device_id).empty()) {
    return session::snapshot_session_infos(links.sessions);
  }
  auto stopped = session::stop_device_sessions(links.sessions, device_id, session::kDisconnectGrace);
  // Also after a failure: sessions stopped before it have ended, and the interface must see that.
  auto sessions = session::snapshot_session_infos(links.sessions);
  session::emit_session_changed(links.statuses.events, sessions);
  device::emit_device_status(links.statuses);
  if (!stopped) {
    // The stop's error text becomes the detail, which classify_core_error logs; the client then
    // sees only the kind.
    return std::unexpected(config::user_error_with_detail(config::make_user_error("session.stopFailed"),
                                                          stopped.error()));
  }
  return sessions;
}

}  // namespace vantrel::local_control
