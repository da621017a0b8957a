/*
 * Checks that local calendar readings stay in range and follow TZ, and that the millisecond and
 * nanosecond Unix readings agree. TimeZone sets TZ through a scoped variable and calls tzset both
 * when setting and when restoring, so the C library re-reads the zone each time.
 */
#include "platform/clock.hpp"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"

namespace vantrel::platform {
namespace {

// Sets TZ for the duration of a test.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    tz_.emplace("TZ", zone);
    tzset();
  }
  // TZ is restored before tzset(), so the zone reloaded is the one in force before the test.
  ~TimeZone() {
    tz_.reset();
    tzset();
  }

 private:
  std::optional<testing::ScopedEnv> tz_;
};

// Days since the Unix epoch for the reading's date, so two readings subtract to whole days.
std::int64_t civil_day(const LocalTime& t) {
  using namespace std::chrono;
  return sys_days{year{t.year} / month{static_cast<unsigned>(t.month)} / day{static_cast<unsigned>(t.day)}}
      .time_since_epoch()
      .count();
}

TEST(LocalClock, GivesAValidCalendarReading) {
  const LocalTime now = local_time_now();
  EXPECT_GE(now.year, 2024);
  EXPECT_TRUE(std::chrono::year_month_day(std::chrono::year{now.year} /
                                          std::chrono::month{static_cast<unsigned>(now.month)} /
                                          std::chrono::day{static_cast<unsigned>(now.day)})
                  .ok());
  EXPECT_GE(now.hour, 0);
  EXPECT_LE(now.hour, 23);
  EXPECT_GE(now.minute, 0);
  EXPECT_LE(now.minute, 59);
  EXPECT_GE(now.second, 0);
  // 60 allows for a leap second.
  EXPECT_LE(now.second, 60);
  EXPECT_GE(now.millisecond, 0);
  EXPECT_LE(now.millisecond, 999);
}

TEST(LocalClock, FollowsTheLocalZone) {
  // Zones 26 hours apart always read one or two calendar days apart; a reading that ignores the zone
  // gives the same day twice.
  LocalTime east;
  LocalTime west;
  {
    // In POSIX TZ strings the sign is inverted: XXX-14 is fourteen hours ahead of UTC and YYY+12
    // is twelve behind.
    TimeZone zone("XXX-14");
    east = local_time_now();
  }
  {
    TimeZone zone("YYY+12");
    west = local_time_now();
  }
  const std::int64_t day_difference = civil_day(east) - civil_day(west);
  EXPECT_GE(day_difference, 1);
  EXPECT_LE(day_difference, 2);
}

TEST(WallClock, UnixReadingsAgreeInUnits) {
  const std::uint64_t ms = now_unix_ms();
  const std::uint64_t ns = now_unix_ns();
  EXPECT_GT(ms, 1'700'000'000'000u);
  // Nanoseconds are read second, so they must be at or after the millisecond reading and within
  // 3,600,000 ms, one hour, of it.
  EXPECT_GE(ns / 1'000'000, ms);
  EXPECT_LT(ns / 1'000'000 - ms, 3'600'000u);
}

}  // namespace
}  // namespace vantrel::platform
