/*
 * Carries out the connect and disconnect commands against the session registry. Starts go through
 * start_session and stops through the session_stop helpers. Every path that reaches the end calls
 * publish_sessions, which snapshots the registry, sends "session-changed", then recomputes and
 * sends the device statuses, and returns that same list as the answer. When a start has to reuse
 * an occupied window slot, that is collected into one degraded flag and at most one warning
 * message.
 */
#include "session/session_commands.hpp"

#include "session/session_stop.hpp"

namespace vantrel::session {
namespace {

// "session-changed" with the list, then the device statuses; the list is the answer.
std::vector<SessionInfo> publish_sessions(SessionRegistry& sessions, device::DeviceStatusSources& statuses) {
  auto infos = snapshot_session_infos(sessions);
  emit_session_changed(statuses.events, infos);
  device::emit_device_status(statuses);
  // The list that was emitted is the list returned, so the answer and the event cannot differ.
  return infos;
}

ConnectOutcome started_outcome(const config::Device& device, const SessionStart& started) {
  // Positional, in the field order deviceId, alias, ok, error, warning.
  return {device.id, device.alias, true, std::nullopt, started.warning};
}

ConnectOutcome failed_outcome(std::string device_id, std::string alias, config::UserError error) {
  return {std::move(device_id), std::move(alias), false, std::move(error), std::nullopt};
}

std::optional<config::UserMessage> degraded_warning(bool degraded) {
  if (!degraded) return std::nullopt;
  return config::make_user_message("session.windowArrangementDegraded");
}

config::UserError no_session() { return config::make_user_error("session.noSession"); }

config::UserError stop_failed(std::string_view error) {
  return config::user_error_with_detail(config::make_user_error("session.stopFailed"), error);
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const ConnectOutcome& outcome) {
  out = nlohmann::ordered_json::object();
  out["deviceId"] = outcome.deviceId;
  out["alias"] = outcome.alias;
  out["ok"] = outcome.ok;
  out["error"] = config::optional_to_json(outcome.error);
  out["warning"] = config::optional_to_json(outcome.warning);
}

void to_json(nlohmann::ordered_json& out, const ConnectResult& result) {
  out = nlohmann::ordered_json::object();
  out["outcomes"] = result.outcomes;
  out["sessions"] = result.sessions;
  out["degraded"] = result.degraded;
  out["warning"] = config::optional_to_json(result.warning);
}

std::expected<ConnectResult, config::UserError> connect_device(SessionStartContext& context,
                                                               const ConnectRequest& request) {
  auto& statuses = context.wireless.statuses;
  const auto device = find_device(statuses.config, request.deviceId);
  if (!device) return std::unexpected(device.error());
  // false: the start may not add a second session to a device that already has one, unlike
  // open_app's new window.
  const auto started = start_session(context, *device, request.args, false);
  if (!started) return std::unexpected(started.error());

  ConnectResult result;
  // Reached only after a successful start. The earlier failures return before anything is sent.
  result.sessions = publish_sessions(context.sessions, statuses);
  result.outcomes.push_back(started_outcome(*device, *started));
  result.degraded = started->slotReused;
  result.warning = degraded_warning(result.degraded);
  return result;
}

ConnectResult connect_all(SessionStartContext& context, const std::vector<ConnectRequest>& requests) {
  auto& statuses = context.wireless.statuses;
  ConnectResult result;
  for (const auto& request : requests) {
    const auto device = find_device(statuses.config, request.deviceId);
    if (!device) {
      // An unknown device gives an outcome with an empty alias, and the remaining requests still
      // run.
      result.outcomes.push_back(failed_outcome(request.deviceId, "", device.error()));
      continue;
    }
    const auto started = start_session(context, *device, request.args, false);
    if (!started) {
      result.outcomes.push_back(failed_outcome(device->id, device->alias, started.error()));
      continue;
    }
    // Once any start reuses a slot the flag stays set. Example: three starts where only the second
    // reuses a slot still give degraded.
    result.degraded = result.degraded || started->slotReused;
    result.outcomes.push_back(started_outcome(*device, *started));
  }
  // Sent once, after every request, even when all failed or the list was empty.
  result.sessions = publish_sessions(context.sessions, statuses);
  result.warning = degraded_warning(result.degraded);
  return result;
}

std::expected<std::vector<SessionInfo>, config::UserError> disconnect_device(SessionRegistry& sessions,
                                                                             device::DeviceStatusSources& statuses,
                                                                             std::string_view device_id) {
  // Checked first, so a device without running sessions gets "session.noSession" and no events.
  if (running_sessions_of_device(sessions, device_id).empty()) return std::unexpected(no_session());
  const auto stopped = stop_device_sessions(sessions, device_id);
  // Published before the error is looked at, so sessions that did stop reach the interface even
  // when another stop failed.
  auto infos = publish_sessions(sessions, statuses);
  if (!stopped) return std::unexpected(stop_failed(stopped.error()));
  return infos;
}

std::expected<std::vector<SessionInfo>, config::UserError> disconnect_session(SessionRegistry& sessions,
                                                                              device::DeviceStatusSources& statuses,
                                                                              std::string_view session_id) {
  // A missing record, or one that has already ended, is answered without any stop or event.
  const auto found = find_session(sessions, session_id);
  if (!found || !session_is_running(*found)) return std::unexpected(no_session());
  // The record is fetched again, and a stop is sent only if it still has a child and still runs.
  // Otherwise the list is published without a stop.
  if (const auto current = find_session(sessions, session_id);
      current && current->child && session_is_running(*current)) {
    const auto code = stop_session(*current->child, kDisconnectGrace);
    // A failed stop returns before publishing, so nothing is sent.
    if (!code) return std::unexpected(stop_failed(code.error()));
    record_session_exit(*current, *code);
  }
  return publish_sessions(sessions, statuses);
}

std::vector<SessionInfo> disconnect_all(SessionRegistry& sessions, device::DeviceStatusSources& statuses) {
  std::vector<SessionRecord> running;
  std::vector<SessionProcess*> processes;
  // The snapshot holds copies. Records without a child process or no longer running are skipped.
  for (auto& record : sessions_snapshot(sessions)) {
    if (!record.child || !session_is_running(record)) continue;
    // processes and running grow together, so codes[i] always belongs to running[i].
    processes.push_back(record.child.get());
    running.push_back(std::move(record));
  }
  // Together against one deadline: N sessions that ignore the polite stop cost one grace, not N.
  const auto codes = stop_sessions(processes, kDisconnectGrace);
  for (std::size_t i = 0; i < running.size(); ++i) {
    if (codes[i]) {
      record_session_exit(running[i], *codes[i]);
    } else {
      // A failed stop only goes to that session's log. The others are still recorded, and the list
      // is still published.
      session_log_info(running[i], "[会话结束] 结束失败：" + codes[i].error());
    }
  }
  return publish_sessions(sessions, statuses);
}

}  // namespace vantrel::session
