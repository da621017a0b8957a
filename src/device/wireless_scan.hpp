#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/app_config.hpp"
#include "config/user_error.hpp"
#include "device/adb_client.hpp"
#include "device/discovered_device.hpp"
#include "device/mdns_polling.hpp"
#include "device/wireless_scan_cancel.hpp"
#include "state/guarded.hpp"

namespace vantrel::device {

// The answer of a scan for devices that accept wireless debugging connections.
struct WirelessScan {
  std::vector<DiscoveredDevice> devices;
  std::optional<config::UserError> mdnsError;  // "wireless.mdnsFailed" when no poll succeeded
};

// Keys devices, mdnsError (null when absent).
void to_json(nlohmann::ordered_json& out, const WirelessScan& scan);

// A device whose pairing screen is open.
struct PairingTarget {
  std::string ip;
  std::uint16_t port = 0;  // the pairing port
  std::string connectionId;

  bool operator==(const PairingTarget&) const = default;
};

// Keys ip, port, connectionId.
void to_json(nlohmann::ordered_json& out, const PairingTarget& target);

MdnsPolling wireless_scan_polling();
MdnsPolling pairing_scan_polling();

// Polls the adb server's mDNS list for connect and adb services and marks the devices the configuration
// already holds. A failure of every poll is reported inside the answer, never as an error.
WirelessScan scan_wireless(const AdbServerAccess& adb, state::Guarded<config::AppConfig>& config,
                           WirelessScanCancel& wireless_scan_cancel,
                           const MdnsPolling& polling = wireless_scan_polling(), std::stop_token stop = {});

// Polls for pairing services: one target per (ip, port), or "wireless.mdnsFailed" with the last error.
std::expected<std::vector<PairingTarget>, config::UserError> scan_pairing_targets(
    const AdbServerAccess& adb, WirelessScanCancel& wireless_scan_cancel,
    const MdnsPolling& polling = pairing_scan_polling(), std::stop_token stop = {});

}  // namespace vantrel::device
