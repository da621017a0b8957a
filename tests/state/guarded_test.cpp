/*
 * Tests Guarded, which keeps a value behind a lock and offers take, put and copy, a lock handle
 * and a with call that runs a function on the held value. The tests check how an optional slot is
 * emptied and filled, that updates from four threads mixing both access styles are never lost, and
 * that the lock is released when the held function throws.
 */
#include "state/guarded.hpp"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vantrel::state {
namespace {

TEST(Guarded, TakeEmptiesTheSlotAndPutFillsIt) {
  // A default-constructed slot holds an empty optional, so the first take returns nothing.
  Guarded<std::optional<std::string>> slot;
  EXPECT_EQ(slot.take(), std::nullopt);
  slot.put("archive.zip");
  EXPECT_EQ(slot.copy(), "archive.zip");
  EXPECT_EQ(slot.take(), "archive.zip");
  EXPECT_EQ(slot.copy(), std::nullopt);
}

TEST(Guarded, UpdatesFromManyThreadsAreNotLost) {
  Guarded<std::vector<int>> values;
  constexpr int kThreads = 4;
  constexpr int kUpdates = 2000;
  {
    // The jthreads join when this scope ends, so every update is done before the copy.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kUpdates; ++i) {
          if (i % 2 == 0) {
            values.lock()->push_back(t);
          } else {
            values.with([&](std::vector<int>& v) { v.push_back(t); });
          }
        }
      });
    }
  }
  const std::vector<int> all = values.copy();
  // 4 threads × 2000 updates gives 8000 entries, and each thread's id must appear exactly 2000
  // times.
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kThreads * kUpdates));
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(std::count(all.begin(), all.end(), t), kUpdates);
}

TEST(Guarded, ReleasesTheLockWhenTheHolderThrows) {
  Guarded<int> value(1);
  EXPECT_THROW(value.with([](int& v) {
    v = 2;
    throw std::runtime_error("failed while holding the lock");
  }),
               std::runtime_error);
  // put from another thread would block if the throw had left the lock held; its value replaces
  // the 2 written before the throw.
  std::thread other([&] { value.put(3); });
  other.join();
  EXPECT_EQ(value.copy(), 3);
}

}  // namespace
}  // namespace vantrel::state
