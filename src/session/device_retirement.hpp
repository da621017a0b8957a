#pragma once

#include <chrono>
#include <expected>
#include <stop_token>
#include <string>
#include <string_view>

#include "session/session_registry.hpp"
#include "session/session_start_locks.hpp"

namespace vantrel::session {

// Longer than a start's own limits allow it (the link recovery's adb connects and port search, then the
// display probe), so only a start that is stuck is not waited for.
inline constexpr std::chrono::seconds kStartsUnderWayWait{30};

struct EndedDeviceSessions {
  // Keeps new starts of the device out; held until the device has left the configuration.
  SessionStartLocks::Retirement retirement;
  // A session was stopped or a record forgotten: the interface's list is stale.
  bool changed = false;
};

// The session side of deleting a device, in this order: the device is retired (no new start; a start
// under way gives up before it spawns), its starts under way are waited for up to the limit or the stop,
// its running sessions are stopped together, and its ended records are forgotten. A running record is
// never forgotten. A failed stop gives the first failure's text; nothing is forgotten then and the
// device is no longer retired. Emits nothing.
std::expected<EndedDeviceSessions, std::string> end_device_sessions(SessionRegistry& sessions,
                                                                    SessionStartLocks& start_locks,
                                                                    std::string_view device_id,
                                                                    std::chrono::milliseconds starts_wait,
                                                                    std::stop_token stop);

}  // namespace vantrel::session
