#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/app_config.hpp"

namespace vantrel::device {

// A device whose connection id a repair changed: its alias and the serial removed or given.
struct ConnectionIdChange {
  std::string alias;
  std::string serial;

  bool operator==(const ConnectionIdChange&) const = default;
};

// A USB device cannot be reached through a network serial: every device of kind exactly "usb" whose
// serial is one loses it. The changes in list order.
std::vector<ConnectionIdChange> clear_wireless_ids_on_usb(std::vector<config::Device>& devices);

// Gives the one online serial that no device claims (and that is no network serial) to the one USB
// device without a connection id; nothing unless both are exactly one and no attached device is
// still not ready.
std::optional<ConnectionIdChange> fill_connection_ids(std::vector<config::Device>& devices,
                                                      const std::set<std::string>& online,
                                                      std::size_t not_ready_count);

}  // namespace vantrel::device
