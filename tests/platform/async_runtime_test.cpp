#include "platform/async_runtime.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/eventually.hpp"
#include "support/runtime_stopping.hpp"

namespace vantrel::platform {
namespace {

using namespace std::chrono_literals;

std::size_t started_count(std::mutex& mutex, const std::vector<int>& started) {
  std::lock_guard lock(mutex);
  return started.size();
}

TEST(AsyncRuntime, BlockingWorkDoesNotHoldUpTasks) {
  Runtime runtime({.task_threads = 1, .blocking_threads = 1});
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> blocking_ran;
  runtime.post_blocking([released, &blocking_ran] {
    released.wait();
    blocking_ran.set_value();
  });
  std::promise<std::thread::id> task_ran;
  runtime.post_task([&task_ran] { task_ran.set_value(std::this_thread::get_id()); });
  auto task = task_ran.get_future();
  ASSERT_EQ(task.wait_for(10s), std::future_status::ready);
  EXPECT_NE(task.get(), std::this_thread::get_id());
  release.set_value();
  EXPECT_EQ(blocking_ran.get_future().wait_for(10s), std::future_status::ready);
}

TEST(AsyncRuntime, WorkThatThrowsLeavesThePoolRunning) {
  Runtime runtime({.task_threads = 1, .blocking_threads = 1});
  runtime.post_task([] { throw std::runtime_error("a task's own failure"); });
  std::promise<void> next;
  runtime.post_task([&next] { next.set_value(); });
  EXPECT_EQ(next.get_future().wait_for(10s), std::future_status::ready);
}

TEST(AsyncRuntime, StopDropsWorkNotStartedAndWaitsForRunningWork) {
  std::atomic<int> finished{0};
  std::atomic<bool> dropped_ran{false};
  Runtime runtime({.task_threads = 1, .blocking_threads = 1});
  std::latch started(2);
  std::latch release(1);
  for (int i = 0; i < 2; ++i) {
    auto post = i == 0 ? &Runtime::post_task : &Runtime::post_blocking;
    (runtime.*post)([&] {
      started.count_down();
      release.wait();
      ++finished;
    });
    (runtime.*post)([&] { dropped_ran = true; });
  }
  started.wait();
  // The running work is let go only once stop() is under way.
  std::jthread releaser = testing::once_runtime_stopping(runtime, &Runtime::post_task, [&] { release.count_down(); });
  runtime.stop();
  EXPECT_EQ(finished.load(), 2);
  runtime.post_task([&] { dropped_ran = true; });
  runtime.stop();  // a second stop changes nothing
  EXPECT_FALSE(dropped_ran.load());
}

// Serial work keeps its posting order and never overlaps, even with free threads in the pool, while
// plain blocking work runs side by side. The first serial piece holds its thread for a while: time for
// any later piece to start beside it if the queue let it.
TEST(AsyncRuntime, SerialWorkRunsOneAtATimeInPostingOrderWhilePlainWorkOverlaps) {
  Runtime runtime({.task_threads = 1, .blocking_threads = 4});

  std::atomic<int> plain_running{0};
  std::atomic<int> plain_met{0};
  for (int i = 0; i < 2; ++i) {
    runtime.post_blocking([&] {
      ++plain_running;
      if (testing::eventually([&] { return plain_running.load() == 2; }, 10s)) ++plain_met;
    });
  }
  ASSERT_TRUE(testing::eventually([&] { return plain_met.load() == 2; }, 20s))
      << "two plain blocking pieces did not run at the same time";

  constexpr int kPieces = 12;
  std::mutex mutex;
  std::vector<int> started;
  std::atomic<int> running{0};
  std::atomic<int> most_running{0};
  std::atomic<int> finished{0};
  for (int i = 0; i < kPieces; ++i) {
    runtime.post_serial([&, i] {
      const int now = ++running;
      int most = most_running.load();
      while (now > most && !most_running.compare_exchange_weak(most, now)) {
      }
      {
        std::lock_guard lock(mutex);
        started.push_back(i);
      }
      if (i == 0) (void)testing::eventually([&] { return started_count(mutex, started) > 1; }, 300ms);
      --running;
      ++finished;
    });
  }
  ASSERT_TRUE(testing::eventually([&] { return finished.load() == kPieces; }, 20s));
  EXPECT_EQ(most_running.load(), 1);
  std::vector<int> expected(kPieces);
  for (int i = 0; i < kPieces; ++i) expected[i] = i;
  std::lock_guard lock(mutex);
  EXPECT_EQ(started, expected);
}

// Serial work queued behind a running piece when stop() begins stays undone, as the pools' own does,
// and is destroyed before stop() returns: what it holds may refer to state that goes right after the
// stop, long before the runtime itself.
TEST(AsyncRuntime, StopDropsSerialWorkNotStartedAndDestroysItBeforeReturning) {
  Runtime runtime({.task_threads = 1, .blocking_threads = 2});
  std::latch started(1);
  std::latch release(1);
  std::atomic<bool> dropped_ran{false};
  std::atomic<bool> first_finished{false};
  auto held_by_dropped = std::make_shared<int>(0);
  runtime.post_serial([&] {
    started.count_down();
    release.wait();
    first_finished = true;
  });
  runtime.post_serial([&, held_by_dropped] { dropped_ran = true; });
  started.wait();
  // Let go once stop() is under way, as above, and never before: the many probes that go out first, with
  // the task pool idle, must not pass for the stop, or this would prove nothing.
  std::atomic<bool> let_go{false};
  std::jthread releaser = testing::once_runtime_stopping(runtime, &Runtime::post_serial, [&] {
    let_go = true;
    release.count_down();
  });
  EXPECT_FALSE(testing::eventually([&] { return let_go.load(); }, 500ms)) << "let go before stop()";
  runtime.stop();
  EXPECT_TRUE(first_finished.load());
  EXPECT_FALSE(dropped_ran.load());
  EXPECT_EQ(held_by_dropped.use_count(), 1) << "the dropped work outlived stop()";
}

// The exit's wait for the edits queued before it: it ends when the queue has run up to the point of the
// call, or at its limit while a piece of work holds the queue; after stop() it does not wait at all.
TEST(AsyncRuntime, DrainSerialWaitsForTheWorkQueuedBeforeItWithinItsLimit) {
  Runtime runtime({.task_threads = 1, .blocking_threads = 2});
  std::latch started(1);
  std::latch release(1);
  std::atomic<bool> queued_ran{false};
  runtime.post_serial([&] {
    started.count_down();
    release.wait();
  });
  runtime.post_serial([&] { queued_ran = true; });
  started.wait();

  EXPECT_FALSE(runtime.drain_serial(1ms)) << "the held queue was reported drained";
  EXPECT_FALSE(queued_ran.load());

  auto drained = std::async(std::launch::async, [&] { return runtime.drain_serial(30s); });
  release.count_down();
  EXPECT_TRUE(drained.get());
  EXPECT_TRUE(queued_ran.load());

  runtime.stop();
  EXPECT_FALSE(runtime.drain_serial(30s));
}

}  // namespace
}  // namespace vantrel::platform
