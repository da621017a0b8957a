/*
 * Builds TCP listeners on single loopback addresses that never accept. An answering one lets the
 * kernel finish handshakes into its queue; a silent one has its queue filled on purpose, so later
 * handshakes get no reply. listeners_on_one_port places a set of them on one shared port, retrying
 * with a new port when a bind fails or a wildcard listener already answers there.
 */
#include "support/loopback_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <stdexcept>

#include <fmt/format.h>

namespace vantrel::testing {
namespace {

sockaddr_in loopback_address(const std::string& address, std::uint16_t port) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1 || (ntohl(target.sin_addr.s_addr) >> 24) != 127) {
    throw std::runtime_error("not a loopback address: " + address);
  }
  return target;
}

// Starts a connection; true when it completed within the limit.
bool connect_within(const sockaddr_in& target, int limit_ms, platform::UniqueFd& socket) {
  // Non-blocking, so connect returns EINPROGRESS at once instead of waiting out an unanswered SYN.
  socket.reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket) throw std::runtime_error("socket failed");
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&target), sizeof(target)) == 0) return true;
  if (errno != EINPROGRESS) return false;
  pollfd wait{socket.get(), POLLOUT, 0};
  if (::poll(&wait, 1, limit_ms) <= 0) return false;
  int error = 0;
  socklen_t size = sizeof(error);
  ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size);
  return error == 0;
}

}  // namespace

LoopbackListener::LoopbackListener(const std::string& address, std::uint16_t port, Kind kind) {
  sockaddr_in local = loopback_address(address, port);
  listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!listener_) throw std::runtime_error("socket failed");
  if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
    throw std::runtime_error(fmt::format("bind {}:{} failed", address, port));
  }
  socklen_t size = sizeof(local);
  ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&local), &size);
  // With port 0 the kernel picks an ephemeral port, and getsockname reads back which one.
  port_ = ntohs(local.sin_port);
  // A backlog of 0 keeps a silent listener's queue as short as the kernel allows, so a few
  // connections fill it.
  if (::listen(listener_.get(), kind == Kind::Silent ? 0 : 64) != 0) throw std::runtime_error("listen failed");
  if (kind == Kind::Answering) return;

  // Fill the accept queue until an attempt goes unanswered; from then on every SYN is dropped.
  const sockaddr_in target = loopback_address(address, port_);
  for (int attempt = 0; attempt < 16; ++attempt) {
    platform::UniqueFd socket;
    const bool completed = connect_within(target, 200, socket);
    // Every socket is kept open, the unanswered one included, so the queue stays full for the
    // listener's lifetime.
    queued_.push_back(std::move(socket));
    if (!completed) return;
  }
  throw std::runtime_error("the listener's queue never filled");
}

void LoopbackListener::drain() {
  if (!queued_.empty()) return;  // a silent listener keeps its queue full
  for (;;) {
    // The listener is non-blocking, so accept4 fails once the queue is empty and the loop ends;
    // each accepted connection closes when its UniqueFd leaves scope.
    platform::UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection) return;
  }
}

void drain(LoopbackListeners& listeners) {
  for (LoopbackListener& listener : listeners.listeners) listener.drain();
}

LoopbackListeners listeners_on_one_port(std::span<const std::uint8_t> answering, std::span<const std::uint8_t> silent) {
  const auto address = [](std::uint8_t byte) { return fmt::format("127.0.0.{}", byte); };
  for (int attempt = 0; attempt < 20; ++attempt) {
    try {
      LoopbackListeners result;
      result.port = LoopbackListener("127.0.0.253", 0).port();
      // A port that a wildcard listener holds would answer on every loopback address.
      platform::UniqueFd socket;
      if (connect_within(loopback_address("127.0.0.254", result.port), 200, socket)) continue;
      for (const std::uint8_t byte : answering) result.listeners.emplace_back(address(byte), result.port);
      for (const std::uint8_t byte : silent) {
        result.listeners.emplace_back(address(byte), result.port, LoopbackListener::Kind::Silent);
      }
      return result;
    } catch (const std::runtime_error&) {
      // Another process holds the port on one of the addresses; try another one.
    }
  }
  throw std::runtime_error("no common loopback port found");
}

}  // namespace vantrel::testing
