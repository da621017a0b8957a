#include "device/local_address.hpp"

#include <gtest/gtest.h>

namespace vantrel::device {
namespace {

TEST(LocalAddress, UnspecifiedAndLoopbackAddressesAreNotUsable) {
  EXPECT_FALSE(is_usable_local_address(Ipv4Address{{0, 0, 0, 0}}));
  EXPECT_FALSE(is_usable_local_address(Ipv4Address{{127, 0, 0, 1}}));
  EXPECT_FALSE(is_usable_local_address(Ipv4Address{{127, 42, 7, 9}}));
  EXPECT_TRUE(is_usable_local_address(Ipv4Address{{192, 168, 1, 37}}));
  EXPECT_TRUE(is_usable_local_address(Ipv4Address{{10, 0, 0, 0}}));
}

// Connecting a UDP socket only picks a route; nothing leaves the machine. Whether there is a route
// depends on the machine, but a loopback or unspecified answer never comes back.
TEST(LocalAddress, LearntAddressIsNeverLoopback) {
  if (const auto address = learn_local_ipv4()) {
    EXPECT_TRUE(is_usable_local_address(*address)) << to_string(*address);
  }
}

}  // namespace
}  // namespace vantrel::device
