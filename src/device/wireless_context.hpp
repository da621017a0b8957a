#pragma once

#include <stop_token>

#include "config/config_writer.hpp"
#include "device/adb_client.hpp"
#include "device/mdns_polling.hpp"
#include "device/status_cache.hpp"
#include "device/wireless_port.hpp"
#include "device/wireless_scan_cancel.hpp"

namespace vantrel::device {

// What pairing, joining and link recovery work with. Everything referred to must outlive the call.
struct WirelessContext {
  // The adb server, the program's environment (handed to every adb run) and the runtime directory.
  const AdbServerAccess& adb;
  // The configuration, the tracker state and where "device-status" goes.
  DeviceStatusSources& statuses;
  // Writes the configuration changes (the statuses' configuration is the one it writes).
  config::ConfigWriter& config_writer;
  // The process-wide cancel of wireless scans; port searches take a flag of their own from it.
  WirelessScanCancel& wireless_scan_cancel;
  MdnsPolling paired_port_polling = port_search_polling(kPairedPortWindow);
  MdnsPolling recovery_port_polling = port_search_polling(kLinkRecoveryPortWindow);
  std::stop_token stop;
};

}  // namespace vantrel::device
