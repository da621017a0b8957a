#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.hpp"
#include "config/user_error.hpp"
#include "session/session_registry.hpp"
#include "state/event_sink.hpp"
#include "state/guarded.hpp"

namespace vantrel::session {

// How long a stopped session gets to end by itself before it is killed.
inline constexpr std::chrono::milliseconds kDisconnectGrace{3000};
inline constexpr std::chrono::milliseconds kExitGrace{500};
// How long a killed session is waited for; not seen ending by then, the stop has failed.
inline constexpr std::chrono::milliseconds kKilledSessionWait{3000};

// The exit code when the process has ended, without waiting; a failed query counts as not ended.
std::optional<int> poll_session_exit(SessionProcess& process);

// Asks the process to end (SIGTERM to it alone), waits up to the grace, then kills its process group
// with a WARN line and waits for it up to kKilledSessionWait. Every call does all of this again, so a
// stop after a failed one tries anew; a process whose status was collected is never signalled. Gives the
// exit code of the reaped process, or an error text beginning with "结束会话失败：" when the kill failed
// or the process was not seen ending after it. Records nothing.
std::expected<int, std::string> stop_session(SessionProcess& process, std::chrono::milliseconds grace);
// stop_session for many at once: every polite stop goes out first, then all are waited for against one
// deadline, then every one left is killed and waited for against one deadline again, so N stubborn
// processes take one grace, not N. The outcomes in the order of the processes.
std::vector<std::expected<int, std::string>> stop_sessions(std::span<SessionProcess* const> processes,
                                                           std::chrono::milliseconds grace);

// Records the code once and notes it in the session's log (INFO for 0, WARN otherwise); false when a
// code was recorded before.
bool record_session_exit(const SessionRecord& record, int code);

// Records the exits of running sessions whose process has ended; when there was one, emits
// "session-changed" and then the device statuses.
void reap_exited_sessions(SessionRegistry& registry, state::EventSink& events,
                          const std::function<void()>& emit_device_status);

// Copies of the device's running sessions, most recently started first.
std::vector<SessionRecord> running_sessions_of_device(SessionRegistry& registry, std::string_view device_id);
std::optional<SessionRecord> find_running_session(SessionRegistry& registry, std::string_view device_id);

// Stops every running session of the device together (stop_sessions), recording each exit, going on
// after a failure. Whether a
// session was stopped, or the first failure's text. Emits nothing: the callers send the events.
std::expected<bool, std::string> stop_device_sessions(SessionRegistry& registry, std::string_view device_id,
                                                      std::chrono::milliseconds grace = kDisconnectGrace);

// The program is ending: every running session is stopped together with the short grace; codes, failures and
// exits are neither recorded nor published.
void stop_all_sessions(SessionRegistry& registry, std::chrono::milliseconds grace = kExitGrace);

// A copy of the configured device with exactly that id, or "session.deviceNotFound".
std::expected<config::Device, config::UserError> find_device(state::Guarded<config::AppConfig>& config,
                                                             std::string_view device_id);

}  // namespace vantrel::session
