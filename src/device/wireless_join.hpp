#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "config/user_error.hpp"
#include "device/wireless_context.hpp"

namespace vantrel::device {

// A device to join at a known address, as a scan or the sweep found it.
struct JoinRequest {
  std::string ip;
  std::uint16_t port = 0;
  std::optional<std::string> alias;
};

// The configured device a pairing or a join ended with.
struct WirelessJoin {
  std::string deviceId;
  std::string alias;         // as stored
  std::string connectionId;  // the ip:port adb was connected to

  bool operator==(const WirelessJoin&) const = default;
};

// Keys deviceId, alias, connectionId.
void to_json(nlohmann::ordered_json& out, const WirelessJoin& join);

// Connects adb to ip:port, checks the device is then online, reads its model and records it: a
// configured Wi-Fi device with that ip gets the port (under the checks of every port change), else a
// new Wi-Fi device is added, named after the alias, its model or its ip.
std::expected<WirelessJoin, config::UserError> connect_wireless_device(WirelessContext& context,
                                                                       const std::filesystem::path& runtime_dir,
                                                                       const std::string& ip, std::uint16_t port,
                                                                       const std::optional<std::string>& alias);

// The join command's work once the runtime is known to be ready: the trimmed ip, the port as given.
std::expected<WirelessJoin, config::UserError> join_wireless(WirelessContext& context,
                                                             const std::filesystem::path& runtime_dir,
                                                             const JoinRequest& request);

}  // namespace vantrel::device
