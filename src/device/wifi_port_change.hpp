#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "config/app_config.hpp"
#include "config/user_error.hpp"

namespace vantrel::device {

// Checks a new port for the Wi-Fi device with that id and stores it into the list: the port lies in
// 1..65535 ("device.invalid"), the device exists ("device.notFound"), it is a Wi-Fi device
// ("wireless.notWireless") and no other device has the resulting connection id ("device.invalid").
// A refusal leaves the list unchanged.
std::expected<void, config::UserError> validate_wifi_port_change(std::vector<config::Device>& devices,
                                                                 std::string_view device_id, std::int64_t port);

}  // namespace vantrel::device
