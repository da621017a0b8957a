/*
 * Checks time_left against a table of distances to a deadline. A remainder is rounded up to the
 * next whole millisecond, and anything at or past the deadline reads zero; for example, 5 ms plus
 * 1 ns gives 6 ms.
 */
#include "platform/deadline.hpp"

#include <chrono>

#include <gtest/gtest.h>

namespace vantrel::platform {
namespace {

using namespace std::chrono_literals;

TEST(DeadlineTest, TimeLeftRoundsUpSoAWaitNeverEndsBeforeTheDeadline) {
  struct Case {
    const char* name;
    std::chrono::nanoseconds until_deadline;
    std::chrono::milliseconds expected;
  };
  const Case cases[] = {
      {"a hair under the grace", 300ms - 210us, 300ms},
      {"less than a millisecond", 10us, 1ms},
      {"whole milliseconds", 5ms, 5ms},
      {"a nanosecond over", 5ms + 1ns, 6ms},
      {"at the deadline", 0ns, 0ms},
      {"past the deadline", -3ms, 0ms},
  };
  const auto now = std::chrono::steady_clock::now();
  for (const auto& c : cases) {
    EXPECT_EQ(time_left(now + c.until_deadline, now), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace vantrel::platform
