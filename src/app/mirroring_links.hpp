#pragma once

#include <stop_token>

#include "app/app_state.hpp"
#include "device/adb_client.hpp"
#include "device/status_cache.hpp"
#include "device/wireless_context.hpp"
#include "device/wireless_scan_cancel.hpp"
#include "platform/app_paths.hpp"
#include "session/session_start.hpp"
#include "state/event_sink.hpp"
#include "state/work_area.hpp"

namespace vantrel::app {

// What the session start, the session commands and the wireless commands work with, over the shared
// state: the program's adb server and environment, the statuses, the configuration file, the shared
// cancel of wireless scans and the desktop's work area. Made once after the set-up; everything it is
// given must outlive it. Used from any thread: everything it refers to has its own lock or is atomic.
class MirroringLinks {
 public:
  MirroringLinks(AppState& state, const platform::AppLocation& location, state::EventSink& events,
                 device::WirelessScanCancel& wireless_scan_cancel, state::WorkAreaQuery* work_area, std::stop_token stop);
  MirroringLinks(const MirroringLinks&) = delete;
  MirroringLinks& operator=(const MirroringLinks&) = delete;

  session::SessionStartContext& session_start() { return start_; }
  device::WirelessContext& wireless() { return wireless_; }
  device::DeviceStatusSources& statuses() { return statuses_; }
  session::SessionRegistry& sessions() { return start_.sessions; }
  const device::AdbServerAccess& adb() const { return adb_; }

 private:
  device::AdbServerAccess adb_;
  device::DeviceStatusSources statuses_;
  device::WirelessContext wireless_;
  session::SessionStartContext start_;
};

}  // namespace vantrel::app
