/*
 * Tests three test doubles. RecordingEventSink records events emitted through the core's EventSink
 * interface and lets a test await one. FixedWorkArea answers the monitor and work-area queries
 * with whatever was last set, which may be an error. FakeMainThread runs posted work on its own
 * thread and reports a timeout while it is held, yet keeps the late work queued.
 */
#include "support/fake_shell.hpp"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

using namespace std::chrono_literals;

TEST(RecordingEventSink, WaitsForEventsEmittedOnOtherThreads) {
  RecordingEventSink sink;
  // Emitting through the base reference exercises the same interface the core uses.
  state::EventSink& core_view = sink;
  std::jthread emitter([&] {
    core_view.emit("device-status", {{"statusSequence", 1}});
    core_view.emit("session-changed", nlohmann::ordered_json::array());
    core_view.emit("device-status", {{"statusSequence", 2}});
  });

  const auto second = sink.wait_for_event("device-status", 10s, 2);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->payload["statusSequence"], 2);
  emitter.join();
  EXPECT_EQ(sink.events().size(), 3u);
  EXPECT_EQ(sink.events_named("session-changed").size(), 1u);

  EXPECT_FALSE(sink.wait_for_event("device-status", 1ms, 3).has_value());
  sink.clear_events();
  EXPECT_TRUE(sink.events().empty());
}

TEST(FixedWorkArea, AnswersAsSet) {
  FixedWorkArea desktop;
  EXPECT_EQ(desktop.query_primary_monitor(), std::nullopt);
  EXPECT_EQ(desktop.query_work_area(), std::nullopt);
  desktop.set_primary_monitor(state::MonitorArea{0, 0, 2560, 1440});
  desktop.set_work_area(state::MonitorArea{0, 32, 2560, 1408});
  EXPECT_EQ(desktop.query_primary_monitor(), state::MonitorArea(0, 0, 2560, 1440));
  EXPECT_EQ(desktop.query_work_area(), state::MonitorArea(0, 32, 2560, 1408));
  // An error can replace an area that was set earlier.
  desktop.set_work_area(std::unexpected(std::string("no display")));
  EXPECT_EQ(desktop.query_work_area().error(), "no display");
}

TEST(FakeMainThread, RunsWorkOnItsOwnThreadAndTimesOutWhileHeld) {
  FakeMainThread main_thread;
  std::thread::id ran_on;
  ASSERT_TRUE(main_thread.run_on_main([&] { ran_on = std::this_thread::get_id(); }, 10s).has_value());
  EXPECT_EQ(ran_on, main_thread.thread_id());

  // The shared pointer keeps the flag alive for work that runs after this call has already given
  // up on it.
  auto late = std::make_shared<std::atomic<bool>>(false);
  // Holding blocks the fake's thread, so the posted work cannot run within 20ms and run_on_main
  // returns the timeout error without running it.
  main_thread.hold();
  EXPECT_EQ(main_thread.run_on_main([late] { *late = true; }, 20ms).error(), "主线程未在期限内响应");
  EXPECT_FALSE(*late);
  main_thread.release();
  // The timed-out work still runs once the thread is free, before anything posted after it.
  ASSERT_TRUE(main_thread.run_on_main([] {}, 10s).has_value());
  EXPECT_TRUE(*late);
}

}  // namespace
}  // namespace vantrel::testing
