#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/user_error.hpp"
#include "device/wireless_context.hpp"
#include "device/wireless_join.hpp"

namespace vantrel::device {

// A pairing as the interface asks for it. The code is a secret: it goes to adb pair's standard input
// only, never into a log line, an error, a command line or an event.
struct PairRequest {
  std::string address;  // host ":" port, or a host alone (port 5555)
  std::string code;
  std::optional<std::string> alias;
};

struct PairingAddress {
  std::string host;
  std::uint16_t port = 5555;

  bool operator==(const PairingAddress&) const = default;
};

// The trimmed address split at its last ":" (brackets around the host removed), or "wireless.addressInvalid"
// for an empty host or a port outside 1..65535.
std::expected<PairingAddress, config::UserError> parse_pairing_address(std::string_view address);

// Pairs with the device, finds its connection port through mDNS and joins it there; for a runtime that is
// known to be ready.
std::expected<WirelessJoin, config::UserError> pair_wireless(WirelessContext& context,
                                                             const std::filesystem::path& runtime_dir,
                                                             const PairRequest& request);

}  // namespace vantrel::device
