/*
 * Turns mDNS service results into discovered-device entries for the interface.
 * mark_registered_devices drops repeated ip/port pairs, orders the rest by ip and then by port,
 * builds each "ip:port" connection id, and marks an entry as registered when its ip matches a
 * configured wifi device. The Guarded overload copies the devices under the guard and passes the
 * copy to the span overload.
 */
#include "device/discovered_device.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "platform/unicode_space.hpp"

namespace vantrel::device {

void to_json(nlohmann::ordered_json& out, const DiscoveredDevice& device) {
  out = nlohmann::ordered_json::object();
  out["ip"] = device.ip;
  out["port"] = device.port;
  out["connectionId"] = device.connectionId;
  out["registered"] = device.registered;
  out["source"] = device.source;
}

std::string connection_id_of(std::string_view ip, std::uint16_t port) { return fmt::format("{}:{}", ip, port); }

std::vector<DiscoveredDevice> mark_registered_devices(std::span<const config::Device> configured,
                                                      std::span<const MdnsService> services,
                                                      std::string_view source) {
  const auto is_registered = [&](std::string_view ip) {
    return std::any_of(configured.begin(), configured.end(), [&](const config::Device& device) {
      // Only the configured ip is trimmed; the port is not compared, so every port on a registered
      // wifi ip counts as registered.
      return device.kind == "wifi" && platform::trim_unicode_whitespace(device.ip) == ip;
    });
  };

  // std::string orders byte by byte, which is the order the interface lists devices in.
  std::map<std::pair<std::string, std::uint16_t>, DiscoveredDevice> unique;
  for (const MdnsService& service : services) {
    auto key = std::make_pair(service.ip, service.port);
    // The first service for an ip/port pair wins; later repeats are skipped.
    if (unique.contains(key)) continue;
    unique.emplace(std::move(key), DiscoveredDevice{service.ip, service.port, connection_id_of(service.ip, service.port),
                                                    is_registered(service.ip), std::string(source)});
  }

  std::vector<DiscoveredDevice> devices;
  devices.reserve(unique.size());
  for (auto& [key, device] : unique) devices.push_back(std::move(device));
  return devices;
}

std::vector<DiscoveredDevice> mark_registered_devices(state::Guarded<config::AppConfig>& config,
                                                      std::span<const MdnsService> services,
                                                      std::string_view source) {
  // The lock is held only while copying, not while matching.
  const std::vector<config::Device> configured = config.with([](config::AppConfig& c) { return c.devices; });
  return mark_registered_devices(configured, services, source);
}

}  // namespace vantrel::device
