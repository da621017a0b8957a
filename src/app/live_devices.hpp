#pragma once

#include <stop_token>

#include "app/app_state.hpp"
#include "app/commands/command_services.hpp"
#include "device/device_tracker.hpp"
#include "device/status_cache.hpp"
#include "platform/app_paths.hpp"
#include "state/event_sink.hpp"

namespace vantrel::app {

// The device statuses over the shared state: its configuration, tracker state, status cache and session
// registry, with "device-status" going to the events. Cheap to make; state and events must outlive it.
device::DeviceStatusSources device_status_sources(AppState& state, state::EventSink& events);

// Whether a runtime download holds the install slot, which pauses the tracking loop.
bool install_registered(AppState& state);

// Everything the tracking loop works with: the statuses above, the program's adb server, the
// configuration file, the install slot and the reaping of ended sessions ("session-changed", then the
// statuses). location, state and events must outlive the loop.
device::DeviceTrackerLinks device_tracking_links(AppState& state, const platform::AppLocation& location,
                                                 state::EventSink& events);

// What the interface's commands reach of the device statuses and the sessions. state, location and events
// must outlive it; `stop` ends a transport refresh that waits on the adb server and a delete's wait for
// the device's starts under way.
commands::LiveDevices live_devices_of(AppState& state, const platform::AppLocation& location,
                                      state::EventSink& events, std::stop_token stop);

}  // namespace vantrel::app
