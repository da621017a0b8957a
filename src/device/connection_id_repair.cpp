/*
 * Repairs the connection ids of configured devices in place from the adb server's online serials.
 * The tracker runs the clearing first and the filling second on the same device vector, so a
 * serial cleared from a USB device is no longer counted as claimed when the filling runs.
 */
#include "device/connection_id_repair.hpp"

#include "config/device_list.hpp"
#include "device/adb_protocol.hpp"

namespace vantrel::device {

std::vector<ConnectionIdChange> clear_wireless_ids_on_usb(std::vector<config::Device>& devices) {
  std::vector<ConnectionIdChange> changes;
  for (config::Device& device : devices) {
    if (device.kind == "usb" && is_network_serial(device.serial)) {
      // std::exchange empties the serial and hands its old value to the recorded change.
      changes.push_back({device.alias, std::exchange(device.serial, std::string())});
    }
  }
  return changes;
}

std::optional<ConnectionIdChange> fill_connection_ids(std::vector<config::Device>& devices,
                                                      const std::set<std::string>& online,
                                                      std::size_t not_ready_count) {
  // Any not-ready device could be the unclaimed one, so no guess is made until all are ready.
  if (not_ready_count > 0) return std::nullopt;

  std::set<std::string> claimed;
  for (const config::Device& device : devices) {
    // Ids of devices of every kind count as claimed, not only USB ones.
    if (std::string id = config::device_connection_id(device); !id.empty()) claimed.insert(std::move(id));
  }
  const std::string* candidate = nullptr;
  for (const std::string& serial : online) {
    if (claimed.contains(serial) || is_network_serial(serial)) continue;
    // A second candidate makes the choice ambiguous: online {A, B}, both unclaimed, assigns
    // nothing.
    if (candidate != nullptr) return std::nullopt;
    candidate = &serial;
  }
  if (candidate == nullptr) return std::nullopt;

  config::Device* without_id = nullptr;
  for (config::Device& device : devices) {
    if (device.kind != "usb" || !config::device_connection_id(device).empty()) continue;
    // Likewise, two USB devices without an id assign nothing.
    if (without_id != nullptr) return std::nullopt;
    without_id = &device;
  }
  if (without_id == nullptr) return std::nullopt;
  without_id->serial = *candidate;
  return ConnectionIdChange{without_id->alias, *candidate};
}

}  // namespace vantrel::device
