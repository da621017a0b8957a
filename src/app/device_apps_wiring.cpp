/*
 * Builds the list and open app commands from closures that hold the shared state by reference.
 * Each call assembles fresh sources, so device statuses, the adb transports and the runtime check
 * reflect the configuration at that moment. Both commands share the stop token.
 */
#include "app/device_apps_wiring.hpp"

#include <utility>

#include "app/live_devices.hpp"
#include "device/adb_client.hpp"
#include "device/status_cache.hpp"
#include "session/device_app_list.hpp"
#include "session/runtime_readiness.hpp"

namespace vantrel::app {

commands::DeviceApps device_apps_of(AppState& state, const platform::AppLocation& location, state::EventSink& events,
                                    std::stop_token stop, session::StartSession start_session,
                                    WirelessLinkRecovery recover_wireless_link) {
  // Checks the runtime against the configuration current at call time, not when the commands were
  // built.
  auto runtime_ready = [&state, &location] { return session::check_runtime_ready(location, state.config); };
  commands::DeviceApps apps;
  apps.list = [&state, &location, &events, stop, runtime_ready,
               recover_wireless_link = std::move(recover_wireless_link)](std::string_view device_id) {
    // The empty members are filled just below, per call.
    session::AppListSources sources{state.config, state.sessions, {}, {}, recover_wireless_link, runtime_ready, {}};
    sources.device_status = [&state, &events](std::string_view id) {
      auto statuses = device_status_sources(state, events);
      return device::lookup_device_status(statuses, id);
    };
    // A new adb access is made per listing from the current configuration, carrying the stop token
    // so a hung adb call can be ended.
    sources.list_transports = [&state, &location, stop] {
      auto access = device::adb_server_access(location, state.config);
      access.stop = stop;
      return device::list_transports(access);
    };
    // Child processes get the program's environment and its PATH.
    sources.run.inherited_path = location.env.get("PATH");
    sources.run.environment = location.env;
    sources.run.stop = stop;
    return session::list_device_apps(sources, device_id);
  };
  apps.open = [&state, &location, &events, stop, runtime_ready,
               start_session = std::move(start_session)](const session::OpenAppRequest& request) {
    session::OpenAppSources sources{state.config, state.sessions, events, {}, runtime_ready, start_session, stop,
                                    location.env};
    // Lets opening an app broadcast refreshed device statuses.
    sources.emit_device_status = [&state, &events] {
      auto statuses = device_status_sources(state, events);
      device::emit_device_status(statuses);
    };
    return session::open_app(sources, request);
  };
  return apps;
}

}  // namespace vantrel::app
