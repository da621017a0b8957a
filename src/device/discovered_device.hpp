#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/app_config.hpp"
#include "device/mdns_services.hpp"
#include "state/guarded.hpp"

namespace vantrel::device {

// How a device was found.
inline constexpr std::string_view kFoundByMdns = "mdns";
inline constexpr std::string_view kFoundBySweep = "sweep";

// A device found on the local network.
struct DiscoveredDevice {
  std::string ip;
  std::uint16_t port = 0;
  std::string connectionId;  // ip ":" port, the name adb lists it under once connected
  bool registered = false;   // a configured Wi-Fi device has this IP, whatever its port
  std::string source;        // kFoundByMdns or kFoundBySweep

  bool operator==(const DiscoveredDevice&) const = default;
};

// Keys ip, port, connectionId, registered, source.
void to_json(nlohmann::ordered_json& out, const DiscoveredDevice& device);

std::string connection_id_of(std::string_view ip, std::uint16_t port);

// One device per (ip, port), the first service of a pair winning, ordered by the IP's text (byte by
// byte) and then the port; registered when a configured "wifi" device's trimmed ip equals the IP.
std::vector<DiscoveredDevice> mark_registered_devices(std::span<const config::Device> configured,
                                                      std::span<const MdnsService> services,
                                                      std::string_view source);
// The same against the shared configuration, which stays locked only for copying its devices.
std::vector<DiscoveredDevice> mark_registered_devices(state::Guarded<config::AppConfig>& config,
                                                      std::span<const MdnsService> services,
                                                      std::string_view source);

}  // namespace vantrel::device
