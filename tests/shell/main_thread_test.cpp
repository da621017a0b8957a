#include "shell/main_thread.hpp"

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "support/dbus_test_session.hpp"

namespace vantrel::shell {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;

TEST(MainThread, RunsTheCoresWorkOnTheLoopThreadWithinItsTimeLimit) {
  MainThread main_thread;
  state::MainThreadPoster& poster = main_thread;
  std::thread::id ran_on;
  auto answer = std::async(std::launch::async, [&] { return poster.run_on_main([&] { ran_on = std::this_thread::get_id(); }, 10s); });
  ASSERT_TRUE(pump_until([&] { return answer.wait_for(0s) == std::future_status::ready; }, 10s));
  ASSERT_TRUE(answer.get().has_value());
  EXPECT_EQ(ran_on, std::this_thread::get_id());

  // This thread holds the loop without turning it, as a busy main thread does: the caller gets the
  // time-out, and the work runs when the loop turns at last.
  ASSERT_TRUE(g_main_context_acquire(nullptr));
  auto late = std::make_shared<std::atomic<bool>>(false);
  const auto timed_out =
      std::async(std::launch::async, [&] { return poster.run_on_main([late] { *late = true; }, 20ms); }).get();
  EXPECT_EQ(timed_out.error(), "主线程未在期限内响应");
  EXPECT_FALSE(*late);
  EXPECT_TRUE(pump_until([&] { return late->load(); }, 10s));
  g_main_context_release(nullptr);
}

// Nothing owns the main context while the worker posts, as between two turns of the loop: the work
// still waits for the thread that turns the loop instead of running on the worker.
TEST(MainThread, WorkPostedFromAWorkerRunsOnTheThreadThatTurnsTheLoop) {
  ASSERT_FALSE(on_main_thread());
  std::atomic<bool> ran{false};
  std::thread::id ran_on;
  std::thread worker([&] {
    post_to_main([&] {
      ran_on = std::this_thread::get_id();
      ran = true;
    });
  });
  worker.join();
  EXPECT_FALSE(ran.load()) << "the work ran on the worker";
  ASSERT_TRUE(pump_until([&] { return ran.load(); }, 10s));
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

// After the loop's end nothing turns it any more: a caller still waiting for the main thread is let go,
// and a later one is answered at once, however long its own limit.
TEST(MainThread, CallsFailAtOnceOnceTheLoopHasEnded) {
  MainThread main_thread;
  state::MainThreadPoster& poster = main_thread;
  ASSERT_TRUE(g_main_context_acquire(nullptr));
  auto waiting = std::async(std::launch::async, [&] { return poster.run_on_main([] {}, 1h); });
  set_main_loop_ended(true);
  const auto let_go = waiting.get();
  ASSERT_FALSE(let_go.has_value());
  EXPECT_EQ(let_go.error(), "主线程事件循环已结束");

  const auto later = std::async(std::launch::async, [] { return run_on_main([] { return 1; }, 1h); }).get();
  ASSERT_FALSE(later.has_value());
  EXPECT_EQ(later.error(), "主线程事件循环已结束");

  set_main_loop_ended(false);
  g_main_context_release(nullptr);
  // The work the first caller posted may still run when the loop turns; it owns what it touches.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace
}  // namespace vantrel::shell
