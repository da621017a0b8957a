#pragma once

#include <algorithm>
#include <chrono>

namespace vantrel::platform {

// What is left until the deadline, as the whole milliseconds a poll or a time-out takes: rounded up, so
// a wait given it never ends before the deadline; zero once the deadline has passed.
inline std::chrono::milliseconds time_left(std::chrono::steady_clock::time_point deadline,
                                           std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) {
  return std::max(std::chrono::milliseconds::zero(), std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
}

}  // namespace vantrel::platform
