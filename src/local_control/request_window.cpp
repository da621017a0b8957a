#include "local_control/request_window.hpp"

#include <utility>

namespace vantrel::local_control {

RequestWindow::RequestWindow(RequestWindowLimits limits, Clock clock) : limits_(limits), clock_(std::move(clock)) {}

bool RequestWindow::try_admit() {
  const auto now = clock_();
  std::lock_guard lock(mutex_);
  // An entry stamped after `now` (another thread read the clock later but locked first) counts as young.
  while (!admitted_.empty() && admitted_.front() <= now && now - admitted_.front() >= limits_.length) {
    admitted_.pop_front();
  }
  if (admitted_.size() >= limits_.capacity) return false;
  admitted_.push_back(now);
  return true;
}

}  // namespace vantrel::local_control
