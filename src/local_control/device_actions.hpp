#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.hpp"
#include "config/user_error.hpp"
#include "device/status_cache.hpp"
#include "session/open_app.hpp"
#include "session/session_registry.hpp"
#include "state/guarded.hpp"

namespace vantrel::local_control {

// The program's devices, statuses and sessions as the service's connects and disconnects use them. The
// events of the statuses also receive "session-changed". The session start blocks and sends no event;
// the service never asks it for a second session of a device.
struct DeviceActionLinks {
  state::Guarded<config::AppConfig>& config;
  session::SessionRegistry& sessions;
  device::DeviceStatusSources statuses;
  session::StartSession start_session;
  std::string builtin_record_path;  // the built-in recording file (options::builtin_record_path)
};

struct SavedOptionsConnect {
  std::optional<config::UserError> start_warning;
  bool degraded = false;
  std::optional<config::UserMessage> warning;  // "session.windowArrangementDegraded" when degraded
  std::vector<session::SessionInfo> sessions;  // the whole list after the start
};

// scrcpy's arguments for the device from the options saved in the configuration: built-in defaults
// (`record_path` the built-in recording file), configured defaults and the device's override when it is
// enabled.
std::vector<std::string> saved_options_args(const config::AppConfig& config, std::string_view device_id,
                                            std::string_view record_path);

// Starts a session of the configured device with its saved options; on success "session-changed" and
// the device statuses go out. Blocks.
std::expected<SavedOptionsConnect, config::UserError> connect_with_saved_options(DeviceActionLinks& links,
                                                                                 std::string_view device_id);

// Stops every running session of the configured device (3 s grace each); when one was running,
// "session-changed" and the device statuses go out. The session list afterwards. Blocks.
std::expected<std::vector<session::SessionInfo>, config::UserError> stop_device_sessions_for_api(
    DeviceActionLinks& links, std::string_view device_id);

}  // namespace vantrel::local_control
