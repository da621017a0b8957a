/*
 * Checks that only the thread running the tests counts as the main thread, and, in debug builds,
 * that assert_main_thread aborts on any other thread with a message naming the calling function.
 */
#include "platform/main_thread_check.hpp"

#include <thread>

#include <gtest/gtest.h>

namespace vantrel::platform {
namespace {

TEST(MainThreadCheck, KnowsTheFirstThreadFromEveryOther) {
  EXPECT_TRUE(is_main_thread());
  bool on_worker = true;
  std::thread([&] { on_worker = is_main_thread(); }).join();
  EXPECT_FALSE(on_worker);
  // Passes quietly where it belongs.
  assert_main_thread();
}

#ifndef NDEBUG
void main_thread_only_step() { assert_main_thread(); }

TEST(MainThreadCheckDeathTest, AbortsACallFromAnotherThreadNamingIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(std::thread(main_thread_only_step).join(), "main_thread_only_step.*runs on the main thread only");
}
#endif

}  // namespace
}  // namespace vantrel::platform
