/*
 * Ends everything a device has before the device is deleted. It retires the device's start lock,
 * waits a bounded time for starts already under way, stops the device's running sessions and drops
 * their registry entries. The result says whether any session was stopped or forgotten.
 */
#include "session/device_retirement.hpp"

#include <fmt/format.h>

#include "config/logger.hpp"
#include "platform/printable_text.hpp"
#include "session/session_stop.hpp"

namespace vantrel::session {

std::expected<EndedDeviceSessions, std::string> end_device_sessions(SessionRegistry& sessions,
                                                                    SessionStartLocks& start_locks,
                                                                    std::string_view device_id,
                                                                    std::chrono::milliseconds starts_wait,
                                                                    std::stop_token stop) {
  // Retiring comes first so that no new start can begin while the existing ones are waited for and
  // stopped.
  EndedDeviceSessions ended{start_locks.retire(device_id), false};
  // A start still under way can no longer spawn; waiting for it only lets it answer before the delete.
  if (!start_locks.wait_starts_ended(device_id, starts_wait, stop)) {
    config::log_warn("session", fmt::format("删除设备时仍有会话在启动（id {}），未再等待",
                                            platform::printable_text(device_id)));
  }
  auto stopped = stop_device_sessions(sessions, device_id);
  // When stopping fails, the registry entries are not removed.
  if (!stopped) return std::unexpected(std::move(stopped.error()));
  const std::size_t forgotten = remove_device_sessions(sessions, device_id);
  // The device counts as changed when a session was stopped or at least one entry was forgotten.
  ended.changed = *stopped || forgotten > 0;
  return ended;
}

}  // namespace vantrel::session
