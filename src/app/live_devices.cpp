/*
 * Assembles, from the shared AppState, the device-status sources, the tracking loop's links and
 * the live-device command functions. Every closure holds state and events by reference and builds
 * its sources again on each call, so it always reads the current configuration, tracker and
 * session registry. Session changes emit "session-changed" first and then the device statuses.
 */
#include "app/live_devices.hpp"

#include "device/wifi_port_change.hpp"
#include "session/device_retirement.hpp"
#include "session/session_registry.hpp"
#include "session/session_stop.hpp"

namespace vantrel::app {

// The running-device callback reads the session registry each time it is called, not once here.
device::DeviceStatusSources device_status_sources(AppState& state, state::EventSink& events) {
  return device::DeviceStatusSources{state.config, state.tracker, state.device_status,
                                     [&state] { return session::running_session_device_ids(state.sessions); },
                                     events};
}

// True while install_job holds a value.
bool install_registered(AppState& state) {
  return state.install_job.with([](const auto& job) { return job.has_value(); });
}

device::DeviceTrackerLinks device_tracking_links(AppState& state, const platform::AppLocation& location,
                                                 state::EventSink& events) {
  device::DeviceTrackerLinks links{
      .statuses = device_status_sources(state, events),
      .access = device::adb_server_access(location, state.config),
      .config_writer = &state.config_writer,
      .install_registered = [&state] { return install_registered(state); },
      .reap_ended_sessions =
          [&state, &events] {
            // Reaps sessions whose process has ended and re-emits statuses through the callback.
            session::reap_exited_sessions(state.sessions, events, [&state, &events] {
              auto sources = device_status_sources(state, events);
              device::emit_device_status(sources);
            });
          },
  };
  return links;
}

commands::LiveDevices live_devices_of(AppState& state, const platform::AppLocation& location,
                                      state::EventSink& events, std::stop_token stop) {
  commands::LiveDevices devices;
  devices.emit_device_status = [&state, &events] {
    auto sources = device_status_sources(state, events);
    device::emit_device_status(sources);
  };
  // Rebuilds the adb access from the current configuration and adds the stop token, so a refresh
  // stuck on the server can be ended.
  devices.refresh_transports = [&state, &location, stop] {
    auto access = device::adb_server_access(location, state.config);
    access.stop = stop;
    device::refresh_transports(access, state.tracker);
  };
  // Checks the port against the caller's configuration copy, not the shared one.
  devices.validate_wifi_port_change = [](config::AppConfig& copy, std::string_view device_id, std::uint32_t port) {
    return device::validate_wifi_port_change(copy.devices, device_id, port);
  };
  // Waits up to kStartsUnderWayWait for the device's starts under way, then ends its sessions. A
  // failure comes back as text. Events go out only when something actually changed, and the
  // start-lock retirement is handed back to the caller.
  devices.end_device_sessions = [&state, &events, stop](std::string_view device_id)
      -> std::expected<session::SessionStartLocks::Retirement, std::string> {
    auto ended = session::end_device_sessions(state.sessions, state.start_locks, device_id,
                                              session::kStartsUnderWayWait, stop);
    if (!ended) return std::unexpected(std::move(ended.error()));
    if (ended->changed) {
      session::emit_session_changed(events, session::snapshot_session_infos(state.sessions));
      auto sources = device_status_sources(state, events);
      device::emit_device_status(sources);
    }
    return std::move(ended->retirement);
  };
  devices.stop_all_sessions = [&state] { session::stop_all_sessions(state.sessions); };
  // A start under way counts: its scrcpy is about to run from the runtime directory.
  devices.running_session_devices = [&state] {
    // Combines running sessions with starts under way and returns the size of the combined
    // collection.
    auto ids = session::running_session_device_ids(state.sessions);
    ids.merge(state.start_locks.starting_devices());
    return ids.size();
  };
  devices.current_device_status = [&state, &events] {
    auto sources = device_status_sources(state, events);
    return device::current_device_status(sources);
  };
  devices.list_sessions = [&state] { return session::snapshot_session_infos(state.sessions); };
  // The log and clear commands forward to the registry; a missing session shows up as an empty
  // result or false.
  devices.session_log = [&state](std::string_view session_id) {
    return session::session_log_text(state.sessions, session_id);
  };
  devices.clear_session_log = [&state](std::string_view session_id) {
    return session::clear_session_log(state.sessions, session_id);
  };
  return devices;
}

}  // namespace vantrel::app
