/*
 * Reads the system wall clock in two forms: as a local calendar time with milliseconds, and as
 * Unix milliseconds or nanoseconds that are clamped at zero for readings before 1970.
 */
#include "platform/clock.hpp"

#include <chrono>
#include <ctime>

namespace vantrel::platform {

namespace {

// Shared by both Unix readings. A negative count, from a clock set before 1970, becomes 0 instead
// of wrapping to a huge unsigned value.
template <typename Duration>
std::uint64_t since_epoch_or_zero() {
  const auto count =
      std::chrono::duration_cast<Duration>(std::chrono::system_clock::now().time_since_epoch()).count();
  return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

}  // namespace

LocalTime local_time_now() {
  const auto now = std::chrono::system_clock::now();
  // Flooring rather than truncating keeps the millisecond part in 0..999, even for times before
  // the epoch.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now - seconds).count();
  const std::time_t whole = std::chrono::system_clock::to_time_t(seconds);
  std::tm parts{};
  // Without a usable zone the UTC reading is the best local reading there is.
  if (localtime_r(&whole, &parts) == nullptr && gmtime_r(&whole, &parts) == nullptr) return LocalTime{};
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,          parts.tm_hour,
                   parts.tm_min,         parts.tm_sec,     static_cast<int>(millis)};
}

std::uint64_t now_unix_ms() { return since_epoch_or_zero<std::chrono::milliseconds>(); }

std::uint64_t now_unix_ns() { return since_epoch_or_zero<std::chrono::nanoseconds>(); }

}  // namespace vantrel::platform
