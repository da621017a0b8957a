/*
 * Derives each configured device's status and writes the status and device-list payloads as JSON.
 * compute_device_statuses builds the id-to-status map that a DeviceStatusPayload carries, to_json
 * spells each status with device_status_word, and next_status_sequence advances the payload's
 * counter without wrapping.
 */
#include "device/device_statuses.hpp"

#include "config/config_json.hpp"
#include "config/device_list.hpp"

namespace vantrel::device {

std::string_view device_status_word(DeviceStatus status) {
  switch (status) {
    case DeviceStatus::Connected:
      return "connected";
    case DeviceStatus::Idle:
      return "idle";
    case DeviceStatus::Offline:
      return "offline";
  }
  // Reached only by a value outside the enumerators, which falls back to offline.
  return "offline";
}

std::uint64_t next_status_sequence(std::uint64_t sequence) {
  // Saturates: 5 gives 6, and kMaxStatusSequence gives itself.
  return sequence >= kMaxStatusSequence ? kMaxStatusSequence : sequence + 1;
}

std::map<std::string, DeviceStatus> compute_device_statuses(std::span<const config::Device> devices,
                                                            const std::optional<std::set<std::string>>& online,
                                                            const std::set<std::string>& running_device_ids) {
  std::map<std::string, DeviceStatus> statuses;
  for (const config::Device& device : devices) {
    DeviceStatus status = DeviceStatus::Offline;
    // A running session wins over adb; with no list yet (nullopt) a device without a session stays
    // offline.
    if (running_device_ids.contains(device.id)) {
      status = DeviceStatus::Connected;
    } else if (online) {
      const std::string connection_id = config::device_connection_id(device);
      if (!connection_id.empty() && online->contains(connection_id)) status = DeviceStatus::Idle;
    }
    // Keyed by device id, so a later device with the same id overwrites the earlier one's status.
    statuses[device.id] = status;
  }
  return statuses;
}

bool same_status_content(const DeviceStatusPayload& a, const DeviceStatusPayload& b) {
  // statusSequence is left out, so two payloads that differ only in their sequence count as the
  // same content.
  return a.statuses == b.statuses && a.stale == b.stale && a.probed == b.probed && a.error == b.error &&
         a.devices == b.devices && a.deviceList == b.deviceList;
}

void to_json(nlohmann::ordered_json& out, const DeviceStatusPayload& payload) {
  nlohmann::ordered_json statuses = nlohmann::ordered_json::object();
  // The map yields ids in sorted order, and ordered_json keeps that insertion order in the output
  // object.
  for (const auto& [id, status] : payload.statuses) statuses[id] = device_status_word(status);
  out = nlohmann::ordered_json::object();
  out["statuses"] = std::move(statuses);
  out["stale"] = payload.stale;
  out["probed"] = payload.probed;
  out["error"] = config::optional_to_json(payload.error);
  out["devices"] = payload.devices;
  out["deviceList"] = payload.deviceList;
  out["statusSequence"] = payload.statusSequence;
}

DeviceListSnapshot device_list_snapshot(const config::AppConfig& config) {
  return DeviceListSnapshot{config.devices, config.deviceList};
}

void to_json(nlohmann::ordered_json& out, const DeviceListSnapshot& snapshot) {
  out = nlohmann::ordered_json::object();
  out["devices"] = snapshot.devices;
  out["deviceList"] = snapshot.deviceList;
}

}  // namespace vantrel::device
