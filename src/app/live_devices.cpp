#include "app/live_devices.hpp"

#include "config/config_file.hpp"
#include "session/session_stop.hpp"

namespace vantrel::app {

device::DeviceStatusSources device_status_sources(AppState& state, state::EventSink& events) {
  return device::DeviceStatusSources{state.config, state.tracker, state.device_status,
                                     [&state] { return session::running_session_device_ids(state.sessions); },
                                     events};
}

bool install_registered(AppState& state) {
  return state.install_job.with([](const auto& job) { return job.has_value(); });
}

device::DeviceTrackerLinks device_tracking_links(AppState& state, const platform::AppLocation& location,
                                                 state::EventSink& events) {
  device::DeviceTrackerLinks links{
      .statuses = device_status_sources(state, events),
      .access = device::adb_server_access(location, state.config),
      .config_path = [&location] { return config::config_file_path(location); },
      .config_file = &state.config_file,
      .install_registered = [&state] { return install_registered(state); },
      .reap_ended_sessions =
          [&state, &events] {
            session::reap_exited_sessions(state.sessions, events, [&state, &events] {
              auto sources = device_status_sources(state, events);
              device::emit_device_status(sources);
            });
          },
  };
  return links;
}

}  // namespace vantrel::app
