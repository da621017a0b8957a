#include "device/tcp_probe.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/file_io.hpp"

namespace vantrel::device {

bool tcp_port_accepts(const Ipv4Address& address, std::uint16_t port, std::chrono::milliseconds limit) {
  platform::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket) return false;

  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_addr.s_addr = network_order(address);
  target.sin_port = htons(port);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&target), sizeof(target)) == 0) return true;
  // An interrupted connect goes on in the background like one in progress.
  if (errno != EINPROGRESS && errno != EINTR) return false;

  const auto deadline = std::chrono::steady_clock::now() + limit;
  pollfd wait{socket.get(), POLLOUT, 0};
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
    if (ready > 0) break;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }

  // A refused connect also wakes the wait; only the socket's error state tells the two apart.
  int error = 0;
  socklen_t size = sizeof(error);
  if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return false;
  return error == 0;
}

}  // namespace vantrel::device
