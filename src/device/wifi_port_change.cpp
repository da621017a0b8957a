/*
 * Checks a new port for a Wi-Fi device against the whole device list and writes it in place only
 * after every check passes. The connection id is worked out on a changed copy, so any refusal
 * leaves the list as it was.
 */
#include "device/wifi_port_change.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "config/device_list.hpp"

namespace vantrel::device {
namespace {

config::UserError invalid_device(std::string_view detail) {
  return config::user_error_with_detail(config::make_user_error("device.invalid"), detail);
}

}  // namespace

std::expected<void, config::UserError> validate_wifi_port_change(std::vector<config::Device>& devices,
                                                                 std::string_view device_id, std::int64_t port) {
  if (port < 1 || port > 65535) return std::unexpected(invalid_device("无线设备的端口不合法"));
  config::Device* device = config::find_device(devices, device_id);
  if (device == nullptr) return std::unexpected(config::make_user_error("device.notFound"));
  if (device->kind != "wifi") return std::unexpected(config::make_user_error("wireless.notWireless"));

  // The copy lets device_connection_id see the new port while the stored device keeps its old one
  // until the clash check passes; if another device's id already equals the id computed with the
  // new port, the port is refused.
  config::Device changed = *device;
  changed.port = static_cast<std::uint16_t>(port);
  const std::string connection_id = config::device_connection_id(changed);
  const bool taken = std::ranges::any_of(devices, [&](const config::Device& other) {
    // The device itself is skipped by id, so giving it the port it already has never counts as a
    // clash.
    return other.id != changed.id && config::device_connection_id(other) == connection_id;
  });
  if (taken) return std::unexpected(invalid_device(fmt::format("连接标识 {} 已被其他设备使用", connection_id)));
  device->port = changed.port;
  return {};
}

}  // namespace vantrel::device
