/*
 * Renders an address as dotted decimal and moves it to and from the 32-bit value that sockets use.
 */
#include "device/ipv4_address.hpp"

#include <cstring>

#include <fmt/format.h>

namespace vantrel::device {

std::string to_string(const Ipv4Address& address) {
  const auto& b = address.bytes;
  return fmt::format("{}.{}.{}.{}", b[0], b[1], b[2], b[3]);
}

std::uint32_t network_order(const Ipv4Address& address) {
  std::uint32_t value = 0;
  // A byte copy puts bytes[0] first in memory, which is network order on any host.
  std::memcpy(&value, address.bytes.data(), sizeof(value));
  return value;
}

Ipv4Address from_network_order(std::uint32_t address) {
  Ipv4Address result;
  std::memcpy(result.bytes.data(), &address, sizeof(address));
  return result;
}

}  // namespace vantrel::device
