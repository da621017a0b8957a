/*
 * Builds, in one place, the adb access, statuses, wireless context and session start context that
 * the session and wireless commands share.
 */
#include "app/mirroring_links.hpp"

#include "app/live_devices.hpp"

namespace vantrel::app {
namespace {

// Returns the access with the stop token attached, so adb calls can be ended.
device::AdbServerAccess stoppable(device::AdbServerAccess access, std::stop_token stop) {
  access.stop = std::move(stop);
  return access;
}

}  // namespace

// Members initialise in declaration order: wireless_ needs adb_ and statuses_, and start_ needs
// wireless_. The two polling windows cover the paired-port search and the link-recovery search.
MirroringLinks::MirroringLinks(AppState& state, const platform::AppLocation& location, state::EventSink& events,
                               device::WirelessScanCancel& wireless_scan_cancel, state::WorkAreaQuery* work_area,
                               std::stop_token stop)
    : adb_(stoppable(device::adb_server_access(location, state.config), stop)),
      statuses_(device_status_sources(state, events)),
      wireless_{adb_,
                statuses_,
                state.config_writer,
                wireless_scan_cancel,
                device::port_search_polling(device::kPairedPortWindow),
                device::port_search_polling(device::kLinkRecoveryPortWindow),
                stop},
      start_{location, state.sessions, wireless_, work_area, state.start_locks} {}

}  // namespace vantrel::app
