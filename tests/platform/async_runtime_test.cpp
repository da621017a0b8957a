#include "platform/async_runtime.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace vantrel::platform {
namespace {

using namespace std::chrono_literals;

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
  // The running work is let go only once stop() is under way: from then on the runtime refuses new work,
  // destroying it in post() unrun, which the probe's reference count shows.
  std::jthread releaser([&] {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
      auto probe = std::make_shared<int>(0);
      runtime.post_task([probe] {});
      if (probe.use_count() == 1 || std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(1ms);
    }
    release.count_down();
  });
  runtime.stop();
  EXPECT_EQ(finished.load(), 2);
  runtime.post_task([&] { dropped_ran = true; });
  runtime.stop();  // a second stop changes nothing
  EXPECT_FALSE(dropped_ran.load());
}

}  // namespace
}  // namespace vantrel::platform
