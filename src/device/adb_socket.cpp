/*
 * Opens and drives the TCP connection to the adb server. connect_tcp splits "host:port" with
 * split_address, resolves it with getaddrinfo, and hands each resolved address to connect_one
 * until one connects; the connected descriptor becomes an AdbSocket. The socket's methods then
 * work on that descriptor, which is blocking again: set_receive_timeout bounds each receive
 * through SO_RCVTIMEO, send_all repeats sends until every byte is written, and receive hands back
 * whatever a single recv yields.
 */
#include "device/adb_socket.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>

#include <cerrno>
#include <memory>

#include "device/adb_endpoint.hpp"
#include "platform/deadline.hpp"

namespace vantrel::device {
namespace {

// Must run right after the failing call, before any other call can overwrite errno.
std::error_code last_error() { return {errno, std::system_category()}; }

struct AddrInfoDeleter {
  void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

struct HostPort {
  std::string host;
  std::string port;
};

std::expected<HostPort, std::string> split_address(std::string_view address) {
  // Splitting at the last colon keeps an IPv6 host's own colons in the host, so "[::1]:5037" gives
  // host "::1" and port "5037".
  const auto colon = address.rfind(':');
  if (colon == std::string_view::npos || !is_port_text(address.substr(colon + 1))) {
    return std::unexpected(std::string("invalid socket address"));
  }
  std::string_view host = address.substr(0, colon);
  // Brackets go only as a pair; "[]:5037" is left with an empty host and refused on the next line.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) return std::unexpected(std::string("invalid socket address"));
  std::string_view port = address.substr(colon + 1);
  // The sign is dropped so the numeric service lookup gets the port without it.
  if (port.starts_with('+')) port.remove_prefix(1);
  return HostPort{std::string(host), std::string(port)};
}

// Non-blocking connect bounded by the time-out; the socket is blocking again on success.
std::expected<platform::UniqueFd, std::error_code> connect_one(const addrinfo& target,
                                                               std::chrono::milliseconds timeout) {
  // Non-blocking, so connect returns at once with EINPROGRESS and the wait can be bounded by poll.
  platform::UniqueFd fd(::socket(target.ai_family, target.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                                 target.ai_protocol));
  if (!fd) return std::unexpected(last_error());

  if (::connect(fd.get(), target.ai_addr, target.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) return std::unexpected(last_error());
    // The deadline is fixed once, so a poll interrupted by EINTR resumes with the time still left
    // instead of a fresh full time-out.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto left = platform::time_left(deadline);
      // Checked before polling, because a poll with zero milliseconds would return at once and the
      // loop would spin.
      if (left.count() <= 0) return std::unexpected(std::make_error_code(std::errc::timed_out));
      pollfd waiting{fd.get(), POLLOUT, 0};
      const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return std::unexpected(last_error());
      if (ready > 0) break;
    }
    // Writability only means the attempt finished; SO_ERROR tells whether it succeeded, for
    // instance a refused connection.
    int result = 0;
    socklen_t size = sizeof(result);
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &result, &size) != 0) return std::unexpected(last_error());
    if (result != 0) return std::unexpected(std::error_code(result, std::system_category()));
  }

  const int flags = ::fcntl(fd.get(), F_GETFL);
  // Blocking again so later sends and receives wait, with receives bounded only by SO_RCVTIMEO.
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(last_error());
  return fd;
}

}  // namespace

std::expected<void, std::error_code> AdbSocket::set_receive_timeout(std::chrono::milliseconds timeout) {
  // Split into whole seconds and the rest: 1500 ms gives tv_sec 1 and tv_usec 500000. A zero
  // time-out leaves receives unbounded, as SO_RCVTIMEO treats zero.
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
  timeval value{};
  value.tv_sec = static_cast<time_t>(micros / 1'000'000);
  value.tv_usec = static_cast<suseconds_t>(micros % 1'000'000);
  if (::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &value, sizeof(value)) != 0) {
    return std::unexpected(last_error());
  }
  return {};
}

std::expected<void, std::error_code> AdbSocket::send_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of SIGPIPE; a partial send just
    // advances the view and loops.
    const ssize_t sent = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

std::expected<std::size_t, std::error_code> AdbSocket::receive(std::span<char> buffer) {
  // One recv only: a short read is returned as it is, and an expired receive time-out comes back
  // as an error code.
  const ssize_t got = ::recv(fd_.get(), buffer.data(), buffer.size(), 0);
  if (got < 0) return std::unexpected(last_error());
  return static_cast<std::size_t>(got);
}

std::expected<AdbSocket, std::string> connect_tcp(std::string_view address,
                                                  std::chrono::milliseconds connect_timeout) {
  const auto parts = split_address(address);
  if (!parts) return std::unexpected(parts.error());

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The port is numeric, so no service-name lookup is done.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int status = ::getaddrinfo(parts->host.c_str(), parts->port.c_str(), &hints, &found);
  if (status != 0) {
    // EAI_SYSTEM means the real reason is in errno, not in the getaddrinfo status.
    if (status == EAI_SYSTEM) return std::unexpected(platform::error_text(errno));
    return std::unexpected(std::string(::gai_strerror(status)));
  }
  // Owns the result list so it is freed on every return below.
  const std::unique_ptr<addrinfo, AddrInfoDeleter> results(found);

  // Reported only if no address was tried; otherwise the error of the last address tried replaces
  // it.
  std::error_code last = std::make_error_code(std::errc::host_unreachable);
  for (const addrinfo* target = results.get(); target != nullptr; target = target->ai_next) {
    auto fd = connect_one(*target, connect_timeout);
    if (fd) return AdbSocket(std::move(*fd));
    last = fd.error();
  }
  return std::unexpected(platform::error_text(last));
}

}  // namespace vantrel::device
