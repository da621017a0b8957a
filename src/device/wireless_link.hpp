#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "config/app_config.hpp"
#include "device/wireless_context.hpp"

namespace vantrel::device {

struct WirelessLinkCheck {
  enum class Kind { Established, Failed, Unreachable };
  Kind kind = Kind::Established;
  std::string error;  // for Failed (adb connect itself failed) and Unreachable (worth a port search)
};

// adb connect to the address, then whether the adb server lists it online; refreshes the tracker state
// and the device statuses on the way.
WirelessLinkCheck ensure_wireless_link(WirelessContext& context, const std::filesystem::path& runtime_dir,
                                       const config::Device& device, const std::string& address);

// The address to mirror a Wi-Fi device at: its configured one when the link comes up, else the port it
// now announces through mDNS (written back to the configuration; a failed write only logs). The error
// text when neither works.
std::expected<std::string, std::string> auto_resolve_wireless_port(WirelessContext& context,
                                                                   const config::Device& device);

}  // namespace vantrel::device
