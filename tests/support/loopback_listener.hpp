#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/file_io.hpp"

namespace vantrel::testing {

// A TCP listener on a loopback address (any 127.x.y.z) that never accepts: the kernel completes the
// handshakes itself, so a connection attempt succeeds. A silent listener's queue is full instead, so an
// attempt gets no answer at all, as from a host that drops packets.
class LoopbackListener {
 public:
  enum class Kind { Answering, Silent };

  // Throws std::runtime_error when the address and port cannot be had.
  LoopbackListener(const std::string& address, std::uint16_t port, Kind kind = Kind::Answering);

  std::uint16_t port() const { return port_; }

  // Accepts and closes the connections waiting in the queue, so that it never fills up over many rounds.
  void drain();

 private:
  platform::UniqueFd listener_;
  std::vector<platform::UniqueFd> queued_;  // the connections that fill a silent listener's queue
  std::uint16_t port_ = 0;
};

// Listeners on 127.0.0.<byte> for each byte, all on one port that no wildcard listener answers on; the
// silent ones are given apart.
struct LoopbackListeners {
  std::uint16_t port = 0;
  std::vector<LoopbackListener> listeners;
};
LoopbackListeners listeners_on_one_port(std::span<const std::uint8_t> answering,
                                        std::span<const std::uint8_t> silent = {});
void drain(LoopbackListeners& listeners);

}  // namespace vantrel::testing
