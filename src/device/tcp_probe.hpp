#pragma once

#include <chrono>
#include <cstdint>

#include "device/ipv4_address.hpp"

namespace vantrel::device {

// Whether a TCP connection to the address and port is accepted within the limit. The connection is
// closed at once and nothing is sent. A refusal, an unreachable network and silence all count as no.
bool tcp_port_accepts(const Ipv4Address& address, std::uint16_t port, std::chrono::milliseconds limit);

}  // namespace vantrel::device
