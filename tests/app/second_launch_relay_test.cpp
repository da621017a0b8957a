/*
 * Checks SecondLaunchRelay's delivery order: a launch delivered with no target is held and handed
 * over inside the next connect call. A launch delivered while connected goes straight to the
 * target. Once the connection object is destroyed, launches are held for the next connect.
 */
#include "app/second_launch_relay.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantrel::app {
namespace {

// Builds a launch from one argument and the working directory "/work".
shell::SecondLaunch launch(std::string arg) { return {{std::move(arg)}, "/work"}; }

TEST(SecondLaunchRelay, KeepsEarlyLaunchesForTheTargetAndDropsLateOnes) {
  SecondLaunchRelay relay;
  relay.deliver(launch("--early"));
  std::vector<std::string> seen;
  {
    auto connection = relay.connect([&seen](shell::SecondLaunch got) { seen.push_back(got.args.at(0)); });
    EXPECT_EQ(seen, std::vector<std::string>{"--early"});
    relay.deliver(launch("--while-connected"));
  }
  // The target has gone with its connection: nothing reaches it any more.
  relay.deliver(launch("--after"));
  EXPECT_EQ(seen, (std::vector<std::string>{"--early", "--while-connected"}));

  std::optional<std::string> next;
  auto again = relay.connect([&next](shell::SecondLaunch got) { next = got.args.at(0); });
  EXPECT_EQ(next, "--after");
}

}  // namespace
}  // namespace vantrel::app
