#include "shell/context_timers.hpp"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/dbus_test_session.hpp"

namespace vantrel::shell {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;

TEST(ContextTimers, RunsWorkInTheOrderOfItsDelaysOnTheContextsThread) {
  ContextTimers timers;
  std::vector<int> order;
  std::thread::id ran_on;
  // GLib runs timers that are all due by the time the loop turns in the order they were added, and a busy
  // machine may turn it late: the work added first lies beyond any such pause, so it is never due while
  // the test runs and must not come before the two added after it. Those two are added in the order of
  // their delays, so a late turn runs them in that order too.
  timers.schedule(1h, [&] { order.push_back(3); });
  timers.schedule(0ms, [&] { order.push_back(1); });
  std::jthread([&] { timers.schedule(100ms, [&] {
                       order.push_back(2);
                       ran_on = std::this_thread::get_id();
                     }); }).join();
  ASSERT_TRUE(pump_until([&] { return order.size() == 2; }, 5s));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(ContextTimers, DestroyingCancelsWhatHasNotFiredAndFreesIt) {
  auto token = std::make_shared<int>(0);
  std::atomic<bool> ran{false};
  {
    ContextTimers timers;
    timers.schedule(10ms, [&ran, token] { ran = true; });
  }
  EXPECT_EQ(token.use_count(), 1);
  pump_until([] { return false; }, 50ms);
  EXPECT_FALSE(ran.load());
}

// Every finished page load arms a timer; a long run must not keep each one that has fired.
TEST(ContextTimers, ReleasesFiredTimersAsNewOnesComeIn) {
  ContextTimers timers;
  auto token = std::make_shared<int>(0);
  int fired = 0;
  for (int load = 0; load < 20; ++load) timers.schedule(0ms, [&fired, token] { ++fired; });
  ASSERT_TRUE(pump_until([&] { return fired == 20; }, 5s));
  timers.schedule(1h, [] {});
  EXPECT_EQ(token.use_count(), 1);
}

}  // namespace
}  // namespace vantrel::shell
