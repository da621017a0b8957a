/*
 * Builds the local control service's wiring: its event forwarder, its configuration writer, the
 * app data directory when one is known, and a factory for its core. Nothing runs here; the service
 * calls make_core whenever it starts.
 */
#include "app/local_control_wiring.hpp"

#include "app/live_devices.hpp"
#include "local_control/device_control_core.hpp"
#include "options/option_table.hpp"

namespace vantrel::app {

local_control::RuntimeWiring local_control_wiring(AppState& state, const platform::AppLocation& location,
                                                  state::EventSink& events, platform::Runtime& runtime,
                                                  session::StartSession start_session) {
  // make_core starts as null and is set below. app_data_dir is copied only when the location has
  // one.
  local_control::RuntimeWiring wiring{
      .emit_event = [&events](std::string_view name, const nlohmann::ordered_json& payload) {
        events.emit(name, payload);
      },
      .config = state.config_writer,
      .app_data_dir = location.app_data_dir ? std::optional(*location.app_data_dir) : std::nullopt,
      .make_core = nullptr,
      .server = {},
  };
  // The recording path is worked out once, here, while every make_core call returns a new core.
  // That core's blocking work is posted to the runtime's blocking pool.
  wiring.make_core = [&state, &events, &runtime, start_session = std::move(start_session),
                      record_path = options::builtin_record_path(location.videos_dir)] {
    return std::make_shared<local_control::DeviceControlCore>(
        local_control::DeviceActionLinks{state.config, state.sessions, device_status_sources(state, events),
                                         start_session, record_path},
        [&runtime](std::move_only_function<void()> work) { runtime.post_blocking(std::move(work)); });
  };
  return wiring;
}

}  // namespace vantrel::app
