#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>

namespace vantrel::device {

// An IPv4 address by its four bytes, ordered as numbers.
struct Ipv4Address {
  std::array<std::uint8_t, 4> bytes{};

  auto operator<=>(const Ipv4Address&) const = default;
};

// Dotted decimal without leading zeros.
std::string to_string(const Ipv4Address& address);

// The address in network byte order, as sockets take it.
std::uint32_t network_order(const Ipv4Address& address);
Ipv4Address from_network_order(std::uint32_t address);

}  // namespace vantrel::device
