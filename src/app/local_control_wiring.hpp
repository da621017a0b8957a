#pragma once

#include "app/app_state.hpp"
#include "local_control/device_actions.hpp"
#include "local_control/local_control_runtime.hpp"
#include "platform/app_paths.hpp"
#include "platform/async_runtime.hpp"
#include "state/event_sink.hpp"

namespace vantrel::app {

// The local control service over the shared state: statuses, events and the configuration file of this
// run, each run of the service with a fresh core whose blocking work goes to the runtime's blocking
// pool. state, events and runtime must outlive the service.
local_control::RuntimeWiring local_control_wiring(AppState& state, const platform::AppLocation& location,
                                                  state::EventSink& events, platform::Runtime& runtime,
                                                  session::StartSession start_session);

}  // namespace vantrel::app
