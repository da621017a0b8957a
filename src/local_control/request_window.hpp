#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace vantrel::local_control {

struct RequestWindowLimits {
  std::size_t capacity = 60;
  std::chrono::steady_clock::duration length = std::chrono::seconds(10);
};

// One window of admitted device requests for all clients together: a request is refused while
// `capacity` admitted requests are younger than `length`. The clock is injectable for tests.
class RequestWindow {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit RequestWindow(RequestWindowLimits limits = {}, Clock clock = &std::chrono::steady_clock::now);

  // Counts the request and answers true, or answers false without counting it.
  bool try_admit();

 private:
  RequestWindowLimits limits_;
  Clock clock_;
  std::mutex mutex_;
  std::deque<std::chrono::steady_clock::time_point> admitted_;
};

}  // namespace vantrel::local_control
