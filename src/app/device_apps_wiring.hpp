#pragma once

#include <expected>
#include <functional>
#include <stop_token>
#include <string>

#include "app/app_state.hpp"
#include "app/commands/command_services.hpp"
#include "config/app_config.hpp"
#include "platform/app_paths.hpp"
#include "session/open_app.hpp"
#include "state/event_sink.hpp"

namespace vantrel::app {

// Re-establishes a Wi-Fi device's adb link: the address to use from now on, or why not.
using WirelessLinkRecovery = std::function<std::expected<std::string, std::string>(const config::Device&)>;

// The app commands over the shared state: the device statuses, the adb server, the runtime, the session
// registry and "session-changed"/"device-status" going to the events. state, location and events must
// outlive it; `stop` ends a running listing or adb call at once.
commands::DeviceApps device_apps_of(AppState& state, const platform::AppLocation& location, state::EventSink& events,
                                    std::stop_token stop, session::StartSession start_session,
                                    WirelessLinkRecovery recover_wireless_link);

}  // namespace vantrel::app
