#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.hpp"
#include "state/guarded.hpp"

namespace vantrel::config {

// What adb calls the device's serial: for "wifi" the trimmed ip, ":" and the port; otherwise the
// trimmed serial (empty for a USB device without one).
std::string device_connection_id(const Device& device);

// The device with exactly that id (no trimming, no case folding), or null.
Device* find_device(std::vector<Device>& devices, std::string_view id);
const Device* find_device(const std::vector<Device>& devices, std::string_view id);
// A copy of the shared configuration's device with exactly that id, taken under its lock.
std::optional<Device> copy_device(state::Guarded<AppConfig>& config, std::string_view id);

// "dev-", the milliseconds since 1970, "-" and a counter value.
std::string format_device_id(std::uint64_t unix_ms, std::uint64_t counter);
// No id the program makes is longer: "dev-" and two numbers of at most 20 digits joined by "-".
inline constexpr std::size_t kLongestDeviceId = 45;
// A fresh id from the clock and a process-wide counter, so two ids of one millisecond still differ.
std::string new_device_id();

// Validates the device and stores it: replaces the device with the same id, or, with an empty id,
// appends it under a new id. Keeps manualOrder complete. Gives the stored id or a Chinese refusal text;
// a refusal leaves the configuration untouched.
std::expected<std::string, std::string> upsert_device(AppConfig& config, Device device);

// Takes the device with exactly that id out of the devices, its overrides and the manual order; the
// device taken out, or none when there was none (the overrides and the order are cleaned either way).
std::optional<Device> remove_device(AppConfig& config, std::string_view id);

// Equal devices (all stored fields, same order), sort mode, directions and manual order; the revision
// is not compared.
bool same_device_list(const AppConfig& a, const AppConfig& b);

// One more than `revision`, staying at the largest value.
std::uint64_t next_revision(std::uint64_t revision);
// Sets the changed copy's revision: the current one plus one when the device list differs, else the
// current one unchanged. Every editor of the device list calls it before writing the file.
void apply_revision_rule(const AppConfig& current, AppConfig& changed);

// INFO under "device": the action word ("新增", "修改", "删除", "修改端口") and the device. Written once the
// change is saved, so a failed save leaves no line that says otherwise.
void log_device_change(std::string_view action, const Device& device);
std::string device_change_message(std::string_view action, const Device& device);

}  // namespace vantrel::config
