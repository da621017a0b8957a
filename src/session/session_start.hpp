#pragma once

// The entry point of every session start (the connect commands, the app opener's new window, the local
// control service):
//   std::expected<SessionStart, config::UserError> start_session(SessionStartContext& context,
//       const config::Device& device, const std::vector<std::string>& args, bool allow_second);

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "config/user_error.hpp"
#include "device/wireless_context.hpp"
#include "platform/app_paths.hpp"
#include "session/session_registry.hpp"
#include "session/session_start_locks.hpp"
#include "state/work_area.hpp"

namespace vantrel::session {

// What a session start works with. Everything referred to must outlive the call.
struct SessionStartContext {
  // The program's environment as resolved at its start (given to scrcpy and adb) and its data directory.
  const platform::AppLocation& location;
  SessionRegistry& sessions;
  // The configuration, tracker state, "device-status", the adb server and the Wi-Fi link recovery.
  device::WirelessContext& wireless;
  // The desktop's work area; null falls back to a fixed area.
  state::WorkAreaQuery* work_area = nullptr;
  SessionStartLocks& start_locks;
};

struct SessionStart {
  std::optional<config::UserError> warning;  // "session.timeSaveFailed" when the start time was not saved
  bool slotReused = false;
  std::string sessionId;
};

// Starts one scrcpy session for the configured device with the caller's arguments (passed unchanged,
// each its own argv element), after the checks in this order: runtime ready, the device not being
// deleted ("session.deviceNotFound"), no other start of the device in progress (unless allow_second;
// "session.startInProgress"), then those of plan_session_start (an offline Wi-Fi device is linked again,
// through mDNS when its port changed; one such recovery of a device at a time). Places the window,
// registers the session and saves its start time. No lock is held over the adb calls but the link
// recovery's, so a second start of a device is answered at once. Once the program's exit has closed the
// spawns (SessionStartLocks::close_spawns) it gives up before spawning ("session.startFailed"), and so
// does a start of a device whose delete began meanwhile ("session.deviceNotFound").
// The caller sends "session-changed".
std::expected<SessionStart, config::UserError> start_session(SessionStartContext& context,
                                                             const config::Device& device,
                                                             const std::vector<std::string>& args,
                                                             bool allow_second);

// "scrcpy" and the child's arguments joined by blanks, for display only.
std::string session_command_text(const std::vector<std::string>& child_args);

}  // namespace vantrel::session
