/*
 * Tests three admission controls: a RequestWindow that counts admissions over a sliding span read
 * from an injected clock, an InFlightLimiter whose movable permits are returned when destroyed,
 * and an ActionGate whose leases are drained when it closes. ManualClock lets each window test
 * move time by assigning `now` between calls, and the window reads it afresh on each one. The
 * clock must therefore outlive the window that holds its reader.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "local_control/action_gate.hpp"
#include "local_control/in_flight_limiter.hpp"
#include "local_control/request_window.hpp"

namespace vantrel::local_control {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

struct ManualClock {
  TimePoint now = TimePoint(100s);
  // The lambda captures the clock by pointer, so it reads whatever `now` holds at each call rather
  // than a copy taken here.
  RequestWindow::Clock reader() {
    return [this] { return now; };
  }
};

// Trace: 60 admissions land at 100s through 105.9s and the 61st, at 106s, is refused. At 110s only
// the 100s entry is exactly ten seconds old, so one slot frees and the next call is refused again.
TEST(RequestWindow, RefusesThe61stRequestWithinTenSeconds) {
  ManualClock clock;
  RequestWindow window({}, clock.reader());
  for (int i = 0; i < 60; ++i) {
    EXPECT_TRUE(window.try_admit()) << i;
    clock.now += 100ms;
  }
  EXPECT_FALSE(window.try_admit());
  // A refused request is not counted: the window frees up as soon as the oldest entry ages out.
  clock.now = TimePoint(100s) + 10s;
  EXPECT_TRUE(window.try_admit());
  EXPECT_FALSE(window.try_admit());
}

// All 60 entries share one stamp, so at 9999ms they all still count, and at 10s they all age out
// together.
TEST(RequestWindow, AnEntryCountsUntilItIsExactlyTenSecondsOld) {
  ManualClock clock;
  RequestWindow window({}, clock.reader());
  const TimePoint start = clock.now;
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(window.try_admit());
  clock.now = start + 9999ms;
  EXPECT_FALSE(window.try_admit());
  clock.now = start + 10s;
  for (int i = 0; i < 60; ++i) EXPECT_TRUE(window.try_admit()) << i;
  EXPECT_FALSE(window.try_admit());
}

// With two per ten seconds, the entry stamped at 130s lies ahead of the later 100s reading and
// still counts, so the third call is refused.
TEST(RequestWindow, AnEntryFromALaterClockReadingCountsAsYoung) {
  ManualClock clock;
  RequestWindow window({2, 10s}, clock.reader());
  clock.now += 30s;
  ASSERT_TRUE(window.try_admit());
  clock.now -= 30s;  // a thread that read the clock earlier locks later
  ASSERT_TRUE(window.try_admit());
  EXPECT_FALSE(window.try_admit());
}

TEST(InFlightLimiter, RefusesAtOnceWhenAllPermitsAreHeldAndTakesThemBack) {
  InFlightLimiter limiter(32);
  std::vector<InFlightLimiter::Permit> held;
  for (int i = 0; i < 32; ++i) {
    auto permit = limiter.try_acquire();
    ASSERT_TRUE(permit.has_value());
    held.push_back(std::move(*permit));
  }
  EXPECT_FALSE(limiter.try_acquire().has_value());
  // Permits give their slot back when destroyed: dropping one lets the next acquire succeed, and
  // that temporary permit is released at once.
  held.pop_back();
  EXPECT_TRUE(limiter.try_acquire().has_value());
  held.clear();
  EXPECT_EQ(limiter.in_use(), 0u);
}

TEST(ActionGate, RefusesNewActionsOnceClosedAndWaitsForTheRunningOnes) {
  ActionGate gate;
  auto running = gate.enter();
  ASSERT_TRUE(running.has_value());
  std::atomic<bool> drained{false};
  auto stop = std::async(std::launch::async, [&] {
    drained = gate.close_and_drain(60s);
    return drained.load();
  });
  while (gate.accepting()) std::this_thread::yield();
  EXPECT_FALSE(gate.enter().has_value());
  EXPECT_FALSE(drained.load());
  running.reset();
  EXPECT_TRUE(stop.get());
}

TEST(ActionGate, AsksAnActionThatOutlastsTheLimitToGiveUp) {
  ActionGate gate;
  auto stubborn = std::make_unique<ActionGate::Lease>(std::move(*gate.enter()));
  const std::stop_token token = stubborn->stop_token();
  // Releasing the lease from the stop callback lets the 20ms drain end successfully once stop is
  // requested.
  std::stop_callback give_up(token, [&] { stubborn.reset(); });
  EXPECT_TRUE(gate.close_and_drain(20ms));
  EXPECT_TRUE(token.stop_requested());
}

TEST(ActionGate, ReportsAnActionThatNeverEnds) {
  ActionGate gate;
  auto stuck = gate.enter();
  // The lease is never released, so the drain reports failure, yet stop was still requested on its
  // token.
  EXPECT_FALSE(gate.close_and_drain(10ms));
  EXPECT_TRUE(stuck->stop_token().stop_requested());
}

}  // namespace
}  // namespace vantrel::local_control
