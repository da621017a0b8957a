#include "device/tcp_probe.hpp"

#include <array>

#include <gtest/gtest.h>

#include "support/loopback_listener.hpp"

namespace vantrel::device {
namespace {

using namespace std::chrono_literals;

TEST(TcpProbe, OnlyAnAcceptedConnectionCounts) {
  const std::array<std::uint8_t, 1> answering = {3};
  const std::array<std::uint8_t, 1> silent = {4};
  const auto listeners = testing::listeners_on_one_port(answering, silent);

  EXPECT_TRUE(tcp_port_accepts(Ipv4Address{{127, 0, 0, 3}}, listeners.port, 300ms));
  EXPECT_FALSE(tcp_port_accepts(Ipv4Address{{127, 0, 0, 5}}, listeners.port, 300ms)) << "refused";
  EXPECT_FALSE(tcp_port_accepts(Ipv4Address{{127, 0, 0, 4}}, listeners.port, 300ms)) << "no answer";
}

}  // namespace
}  // namespace vantrel::device
