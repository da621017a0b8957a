#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/app_config.hpp"
#include "config/user_error.hpp"

namespace vantrel::device {

enum class DeviceStatus {
  Connected,  // a scrcpy session runs for it
  Idle,       // the adb server lists its connection id as online
  Offline,    // anything else, also before the first device list
};

// "connected", "idle", "offline".
std::string_view device_status_word(DeviceStatus status);

// Status sequences stay below 2^53 so that the interface's numbers hold them exactly; the count stops
// there instead of wrapping.
inline constexpr std::uint64_t kMaxStatusSequence = (std::uint64_t{1} << 53) - 1;
std::uint64_t next_status_sequence(std::uint64_t sequence);

// The status of every configured device: connected while a session runs for it (whatever adb says),
// else idle when online serials are known and hold its non-empty connection id, else offline.
std::map<std::string, DeviceStatus> compute_device_statuses(std::span<const config::Device> devices,
                                                            const std::optional<std::set<std::string>>& online,
                                                            const std::set<std::string>& running_device_ids);

// What "device-status" carries, and the answer of the status reads.
struct DeviceStatusPayload {
  std::map<std::string, DeviceStatus> statuses;
  bool stale = false;   // the last probe failed; the statuses rest on an older list
  bool probed = false;  // a probe has succeeded in this run
  std::optional<config::UserError> error;  // "device.statusProbeFailed" while the last probe failed
  std::vector<config::Device> devices;
  config::DeviceList deviceList;
  std::uint64_t statusSequence = 0;
};

// Equal in everything but the sequence.
bool same_status_content(const DeviceStatusPayload& a, const DeviceStatusPayload& b);

void to_json(nlohmann::ordered_json& out, const DeviceStatusPayload& payload);

// The devices and their list preferences, as the sort and reorder commands answer them.
struct DeviceListSnapshot {
  std::vector<config::Device> devices;
  config::DeviceList deviceList;
};

DeviceListSnapshot device_list_snapshot(const config::AppConfig& config);
void to_json(nlohmann::ordered_json& out, const DeviceListSnapshot& snapshot);

}  // namespace vantrel::device
