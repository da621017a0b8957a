/*
 * Tests the per-device lock table. `acquire` waits behind the current holder of the same id,
 * serves waiters in arrival order, and gives up when its stop token fires. The holder it returns
 * frees the lock when reset.
 */
#include "local_control/device_operation_locks.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace vantrel::local_control {
namespace {

using namespace std::chrono_literals;

// Starts a waiter and returns once it is queued, so that the order is the lock's, not the threads'.
struct OrderedWaiters {
  explicit OrderedWaiters(DeviceOperationLocks& table) : locks(table) {}

  DeviceOperationLocks& locks;
  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::jthread> threads;

  // Polls `waiting` until the new thread is counted, for up to 20 s, so waiters queue in their
  // numbered order. A refused acquire records its number negated.
  void add(int number, std::stop_token stop = {}) {
    threads.emplace_back([this, number, stop] {
      auto hold = locks.acquire("dev-1", stop);
      std::lock_guard lock(mutex);
      order.push_back(hold ? number : -number);
    });
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (locks.waiting("dev-1") < threads.size() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
  }
};

TEST(DeviceOperationLocksTest, ServesWaitersOfOneDeviceInArrivalOrder) {
  DeviceOperationLocks locks;
  auto first = locks.acquire("dev-1", {});
  ASSERT_TRUE(first);
  OrderedWaiters waiters(locks);
  for (int number = 1; number <= 4; ++number) waiters.add(number);
  first.reset();
  for (auto& thread : waiters.threads) thread.join();
  EXPECT_EQ(waiters.order, (std::vector<int>{1, 2, 3, 4}));
}

// The stopped waiter leaves the queue at once, so the count drops from 3 to 2. It records -2
// before the released ones record 1 and 3.
TEST(DeviceOperationLocksTest, AWaiterAskedToStopGivesUpAndTheNextOneGoesOn) {
  DeviceOperationLocks locks;
  auto first = locks.acquire("dev-1", {});
  ASSERT_TRUE(first);
  std::stop_source stop_second;
  OrderedWaiters waiters(locks);
  waiters.add(1);
  waiters.add(2, stop_second.get_token());
  waiters.add(3);
  stop_second.request_stop();
  waiters.threads[1].join();
  EXPECT_EQ(locks.waiting("dev-1"), 2u);
  first.reset();
  for (auto& thread : waiters.threads) {
    if (thread.joinable()) thread.join();
  }
  EXPECT_EQ(waiters.order, (std::vector<int>{-2, 1, 3}));
}

// After dev-1 is released and acquired again, `size` is still 2. Taking the same id again does not
// add a second entry.
TEST(DeviceOperationLocksTest, DevicesDoNotWaitForEachOtherAndEveryIdGetsOneEntry) {
  DeviceOperationLocks locks;
  auto one = locks.acquire("dev-1", {});
  auto other = locks.acquire("dev-2", {});
  EXPECT_TRUE(one && other);
  one.reset();
  auto again = locks.acquire("dev-1", {});
  EXPECT_TRUE(again);
  EXPECT_EQ(locks.size(), 2u);
}

// A token stopped before the call is refused even though no one holds the lock, and the refusal
// leaves the lock free for the next caller.
TEST(DeviceOperationLocksTest, AStopAlreadyRequestedRefusesEvenAFreeLock) {
  DeviceOperationLocks locks;
  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_FALSE(locks.acquire("dev-1", stopped.get_token()));
  EXPECT_TRUE(locks.acquire("dev-1", {}));
}

}  // namespace
}  // namespace vantrel::local_control
