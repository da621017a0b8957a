/*
 * Keeps the device list of an AppConfig consistent: lookups by id, removal that also clears a
 * device's override and manual-order entry, and an insert-or-update that trims fields and refuses
 * clashing connection identities. same_device_list and apply_revision_rule decide when the list
 * revision rises.
 */
#include "config/device_list.hpp"

#include <algorithm>
#include <atomic>
#include <limits>

#include <fmt/format.h>

#include "config/logger.hpp"
#include "platform/clock.hpp"
#include "platform/unicode_space.hpp"

namespace vantrel::config {

namespace {

constexpr std::uint16_t kDefaultWifiPort = 5555;

// Shared by all threads; with the millisecond timestamp it keeps two ids made in the same
// millisecond distinct.
std::atomic<std::uint64_t> device_id_counter{0};

std::string trimmed(std::string_view text) { return std::string(platform::trim_unicode_whitespace(text)); }

}  // namespace

std::string device_connection_id(const Device& device) {
  if (device.kind == "wifi") return fmt::format("{}:{}", platform::trim_unicode_whitespace(device.ip), device.port);
  return trimmed(device.serial);
}

Device* find_device(std::vector<Device>& devices, std::string_view id) {
  const auto found = std::ranges::find(devices, id, &Device::id);
  return found == devices.end() ? nullptr : &*found;
}

const Device* find_device(const std::vector<Device>& devices, std::string_view id) {
  const auto found = std::ranges::find(devices, id, &Device::id);
  return found == devices.end() ? nullptr : &*found;
}

std::optional<Device> copy_device(state::Guarded<AppConfig>& config, std::string_view id) {
  // Copies under the lock, so no pointer into the shared list escapes it.
  return config.with([&](const AppConfig& current) -> std::optional<Device> {
    const Device* found = find_device(current.devices, id);
    if (found == nullptr) return std::nullopt;
    return *found;
  });
}

std::string format_device_id(std::uint64_t unix_ms, std::uint64_t counter) {
  return fmt::format("dev-{}-{}", unix_ms, counter);
}

std::string new_device_id() {
  return format_device_id(platform::now_unix_ms(), device_id_counter.fetch_add(1, std::memory_order_relaxed));
}

std::optional<Device> remove_device(AppConfig& config, std::string_view id) {
  std::optional<Device> removed;
  if (const Device* device = find_device(config.devices, id)) removed = *device;
  // Override and manual-order entries are erased even when no device had that id.
  std::erase_if(config.devices, [&](const Device& device) { return device.id == id; });
  config.overrides.erase(std::string(id));
  std::erase(config.deviceList.manualOrder, id);
  return removed;
}

std::expected<std::string, std::string> upsert_device(AppConfig& config, Device device) {
  // Trimmed before any check, so " dev-1 " finds the stored "dev-1" and a blank-only address
  // counts as empty.
  device.id = trimmed(device.id);
  device.alias = trimmed(device.alias);
  device.serial = trimmed(device.serial);
  device.ip = trimmed(device.ip);
  if (device.kind == "wifi" && device.port == 0) device.port = kDefaultWifiPort;

  // kind is not trimmed, so "USB" or " usb" is refused.
  if (device.kind != "usb" && device.kind != "wifi") return std::unexpected(fmt::format("设备类型不合法：{}", device.kind));
  if (device.kind == "wifi" && device.ip.empty()) return std::unexpected(std::string("无线设备需要填写 IP 地址"));

  const std::string connection_id = device_connection_id(device);
  // An empty connection id (a device without serial) skips the clash check; the device's own id is
  // excluded so an update keeps its identity.
  if (!connection_id.empty()) {
    const bool taken = std::ranges::any_of(config.devices, [&](const Device& other) {
      return other.id != device.id && device_connection_id(other) == connection_id;
    });
    if (taken) return std::unexpected(fmt::format("连接标识 {} 已被其他设备使用", connection_id));
  }

  auto& order = config.deviceList.manualOrder;
  // A non-empty id updates an existing entry only; an empty id creates a new device appended to
  // the manual order.
  if (!device.id.empty()) {
    Device* stored = find_device(config.devices, device.id);
    if (stored == nullptr) return std::unexpected(std::string("设备不存在"));
    *stored = device;
    if (std::ranges::find(order, device.id) == order.end()) order.push_back(device.id);
    return device.id;
  }

  device.id = new_device_id();
  order.push_back(device.id);
  config.devices.push_back(device);
  return device.id;
}

bool same_device_list(const AppConfig& a, const AppConfig& b) {
  // The revision itself is left out of the comparison, so the rule does not react to its own
  // counter.
  return a.devices == b.devices && a.deviceList.sortMode == b.deviceList.sortMode &&
         a.deviceList.directions == b.deviceList.directions && a.deviceList.manualOrder == b.deviceList.manualOrder;
}

std::uint64_t next_revision(std::uint64_t revision) {
  // Saturates: at the maximum the revision stays put rather than wrapping to 0.
  return revision == std::numeric_limits<std::uint64_t>::max() ? revision : revision + 1;
}

void apply_revision_rule(const AppConfig& current, AppConfig& changed) {
  const std::uint64_t revision = current.deviceList.revision;
  changed.deviceList.revision = same_device_list(current, changed) ? revision : next_revision(revision);
}

std::string device_change_message(std::string_view action, const Device& device) {
  return fmt::format("{}设备「{}」（连接标识 {}，id {}）", action, device.alias, device_connection_id(device), device.id);
}

void log_device_change(std::string_view action, const Device& device) {
  log_info("device", device_change_message(action, device));
}

}  // namespace vantrel::config
