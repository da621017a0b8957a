#pragma once

// The session commands as the dispatcher and the local control service call them:
//   std::expected<ConnectResult, config::UserError> connect_device(SessionStartContext&, const ConnectRequest&);
//   ConnectResult connect_all(SessionStartContext&, const std::vector<ConnectRequest>&);
//   std::expected<std::vector<SessionInfo>, config::UserError> disconnect_device(
//       SessionRegistry&, device::DeviceStatusSources&, std::string_view device_id);
//   std::expected<std::vector<SessionInfo>, config::UserError> disconnect_session(
//       SessionRegistry&, device::DeviceStatusSources&, std::string_view session_id);
//   std::vector<SessionInfo> disconnect_all(SessionRegistry&, device::DeviceStatusSources&);
// They block (child processes, adb, waits on stops): never call them on the main thread.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/user_error.hpp"
#include "device/status_cache.hpp"
#include "session/session_registry.hpp"
#include "session/session_start.hpp"

namespace vantrel::session {

// One device to mirror with the arguments the interface built for it.
struct ConnectRequest {
  std::string deviceId;
  std::vector<std::string> args;
};

struct ConnectOutcome {
  std::string deviceId;
  std::string alias;  // empty when the device was not found
  bool ok = false;
  std::optional<config::UserError> error;    // when not ok
  std::optional<config::UserError> warning;  // the start's warning, when ok

  bool operator==(const ConnectOutcome&) const = default;
};

struct ConnectResult {
  std::vector<ConnectOutcome> outcomes;  // in request order
  std::vector<SessionInfo> sessions;     // the whole list after the work
  bool degraded = false;                 // some start had to reuse an occupied window slot
  std::optional<config::UserMessage> warning;  // "session.windowArrangementDegraded" when degraded
};

void to_json(nlohmann::ordered_json& out, const ConnectOutcome& outcome);
void to_json(nlohmann::ordered_json& out, const ConnectResult& result);

// Starts a session for one configured device; on success "session-changed", then "device-status".
// A failure sends nothing.
std::expected<ConnectResult, config::UserError> connect_device(SessionStartContext& context,
                                                               const ConnectRequest& request);

// Starts the devices one after the other (each start sees the windows of those before), turning every
// failure into its outcome; "session-changed" and "device-status" once at the end, whatever happened.
ConnectResult connect_all(SessionStartContext& context, const std::vector<ConnectRequest>& requests);

// Stops every running session of the device: "session.noSession" when it has none. When some stop
// fails, the sessions that were stopped stay recorded, the events still go out (the interface would be
// stale otherwise) and the answer is "session.stopFailed" with the first failure.
std::expected<std::vector<SessionInfo>, config::UserError> disconnect_device(SessionRegistry& sessions,
                                                                             device::DeviceStatusSources& statuses,
                                                                             std::string_view device_id);

// Stops the session with exactly that id: "session.noSession" when there is none or it has ended,
// "session.stopFailed" when the stop fails (nothing sent).
std::expected<std::vector<SessionInfo>, config::UserError> disconnect_session(SessionRegistry& sessions,
                                                                              device::DeviceStatusSources& statuses,
                                                                              std::string_view session_id);

// Stops every running session, all together against one grace; a failed stop is noted in that session's
// log only.
std::vector<SessionInfo> disconnect_all(SessionRegistry& sessions, device::DeviceStatusSources& statuses);

}  // namespace vantrel::session
