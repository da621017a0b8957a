#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "config/user_error.hpp"
#include "platform/environment.hpp"
#include "session/open_app_records.hpp"
#include "session/session_registry.hpp"
#include "state/event_sink.hpp"
#include "state/guarded.hpp"

namespace vantrel::session {

// What a session start reports when it succeeded.
struct StartedSession {
  std::optional<config::UserError> warning;  // "session.timeSaveFailed" when the start time was not saved
  bool slotReused = false;                   // the window had to share an occupied slot
};

// Starts a scrcpy session of the device with the arguments; the flag allows a second session of a device
// that already has one.
using StartSession = std::function<std::expected<StartedSession, config::UserError>(
    const config::Device& device, const std::vector<std::string>& args, bool allow_second)>;

// What opening an app reaches. The Application wires the session start, the runtime check and the status
// emit; tests give their own.
struct OpenAppSources {
  state::Guarded<config::AppConfig>& config;
  SessionRegistry& sessions;
  state::EventSink& events;
  // Recomputes the device statuses and sends "device-status" when they changed.
  std::function<void()> emit_device_status;
  // The complete runtime directory, or "session.environmentNotReady".
  std::function<std::expected<std::filesystem::path, config::UserError>()> runtime_ready;
  StartSession start_session;
  // Program exit: a running adb is killed at once.
  std::stop_token stop;
  // The program's environment as resolved at its start, for the runtime's adb.
  const platform::Environment& environment;
};

// Opens the app of the request. "currentWindow" starts its launcher activity through adb on the display
// that the device's running sessions show (main display first, then an explicit one; a session with a
// virtual display of its own gets a new window instead, with the notice "apps.fallbackNewWindow"; sessions
// without a visible display get the main display with "apps.headlessNotice"); without a running session
// it opens a new window. "newWindow" starts a second session whose scrcpy starts the app itself (refused
// with "apps.controlDisabled" when the arguments turn control off). A started window sends
// "session-changed" and the device statuses. The package name is checked before anything else, and only
// the checked name and the device's own quoted component ever reach the device's shell.
std::expected<OpenAppResult, config::UserError> open_app(const OpenAppSources& sources, const OpenAppRequest& request);

}  // namespace vantrel::session
