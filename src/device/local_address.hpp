#pragma once

#include <functional>
#include <optional>

#include "device/ipv4_address.hpp"

namespace vantrel::device {

// Where the subnet sweep learns this computer's own address; tests give one of their own.
using LocalAddressSource = std::function<std::optional<Ipv4Address>()>;

// The IPv4 address the routing table picks for reaching the internet: a UDP socket connected to a public
// address only selects a route (nothing is sent). Nothing when there is no route, or when the address is
// unspecified or a loopback address.
std::optional<Ipv4Address> learn_local_ipv4();

// Neither 0.0.0.0 nor 127.x.y.z.
bool is_usable_local_address(const Ipv4Address& address);

}  // namespace vantrel::device
