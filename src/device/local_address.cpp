/*
 * Finds this computer's own IPv4 address by letting the kernel choose a route. A UDP socket is
 * bound to any address and connected to a fixed public address, then asked which local address
 * that connect assigned. A failing system call, a non-IPv4 result, or an unspecified or loopback
 * address all give nothing.
 */
#include "device/local_address.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/file_io.hpp"

namespace vantrel::device {
namespace {

// A public address whose route leads out of the local network; no packet is ever sent to it.
constexpr Ipv4Address kRouteProbeTarget{{8, 8, 8, 8}};
constexpr std::uint16_t kRouteProbePort = 80;

}  // namespace

bool is_usable_local_address(const Ipv4Address& address) {
  return address != Ipv4Address{} && address.bytes[0] != 127;
}

std::optional<Ipv4Address> learn_local_ipv4() {
  platform::UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket) return std::nullopt;

  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&any), sizeof(any)) != 0) return std::nullopt;

  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_addr.s_addr = network_order(kRouteProbeTarget);
  target.sin_port = htons(kRouteProbePort);
  // Connecting a UDP socket sends nothing; it only fixes the route, and with it the source address
  // that getsockname reports.
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&target), sizeof(target)) != 0) return std::nullopt;

  sockaddr_storage local{};
  socklen_t size = sizeof(local);
  if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&local), &size) != 0) return std::nullopt;
  if (local.ss_family != AF_INET) return std::nullopt;

  const Ipv4Address address = from_network_order(reinterpret_cast<const sockaddr_in*>(&local)->sin_addr.s_addr);
  if (!is_usable_local_address(address)) return std::nullopt;
  return address;
}

}  // namespace vantrel::device
