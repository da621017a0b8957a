/*
 * Tests the test double for the application handle. Events emitted on another thread are recorded
 * in order and can be awaited by name and occurrence count within a timeout. The primary monitor
 * it reports is whatever was last set, and nothing until something is set.
 */
#include "support/fake_application_handle.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

using namespace std::chrono_literals;

TEST(FakeApplicationHandle, WaitsForEventsEmittedOnOtherThreads) {
  FakeApplicationHandle app;
  std::jthread emitter([&] {
    app.emit_event("device-status", {{"statusSequence", 1}});
    app.emit_event("session-changed", nlohmann::ordered_json::array());
    app.emit_event("device-status", {{"statusSequence", 2}});
  });

  // Waits for the second device-status event, which is the one with sequence 2.
  const auto second = app.wait_for_event("device-status", 10s, 2);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->payload["statusSequence"], 2);
  emitter.join();
  EXPECT_EQ(app.events().size(), 3u);
  EXPECT_EQ(app.events_named("session-changed").size(), 1u);

  // Only two device-status events exist, so waiting for a third times out after 1ms with no value.
  EXPECT_FALSE(app.wait_for_event("device-status", 1ms, 3).has_value());
  app.clear_events();
  EXPECT_TRUE(app.events().empty());
}

TEST(FakeApplicationHandle, AnswersThePrimaryMonitorAsSet) {
  FakeApplicationHandle app;
  EXPECT_EQ(app.query_primary_monitor(), std::nullopt);
  app.set_primary_monitor(state::MonitorArea{0, 0, 2560, 1440});
  EXPECT_EQ(app.query_primary_monitor(), state::MonitorArea(0, 0, 2560, 1440));
  app.set_primary_monitor(std::unexpected(std::string("no display")));
  EXPECT_EQ(app.query_primary_monitor().error(), "no display");
  EXPECT_EQ(app.package_version(), "2.7.0");
}

}  // namespace
}  // namespace vantrel::testing
