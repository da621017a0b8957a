#pragma once

#include <cstdint>

namespace vantrel::platform {

// A reading of the local wall clock.
struct LocalTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;

  bool operator==(const LocalTime&) const = default;
};

LocalTime local_time_now();

// Milliseconds since 1970-01-01 UTC; 0 before that.
std::uint64_t now_unix_ms();
// Nanoseconds since 1970-01-01 UTC; 0 before that.
std::uint64_t now_unix_ns();

}  // namespace vantrel::platform
