#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "device/adb_client.hpp"
#include "device/mdns_polling.hpp"
#include "device/mdns_services.hpp"
#include "device/wireless_scan_cancel.hpp"

namespace vantrel::device {

// How long a pairing looks for the paired device's connection port, and a link recovery for a new one.
inline constexpr std::chrono::seconds kPairedPortWindow{8};
inline constexpr std::chrono::seconds kLinkRecoveryPortWindow{4};

// The lowest port among the connect and adb services of exactly that ip (compared as text), leaving out
// the excluded port; none when there is none.
std::optional<std::uint16_t> pick_connect_service(std::span<const MdnsService> services, std::string_view ip,
                                                  std::optional<std::uint16_t> excluded);

// The connection port the device at ip currently announces through mDNS, polling for the window (and
// no longer than needed) as one cancellable search; the error text when nothing was found or no
// poll succeeded.
std::expected<std::uint16_t, std::string> resolve_connect_port(const MdnsQuery& query, WirelessScanCancel& cancel,
                                                               std::string_view ip,
                                                               std::optional<std::uint16_t> excluded,
                                                               const MdnsPolling& polling,
                                                               std::stop_token stop = {});

// Polling of the adb server's list for that window.
MdnsPolling port_search_polling(std::chrono::milliseconds window);
MdnsQuery adb_mdns_query(const AdbServerAccess& adb);

}  // namespace vantrel::device
