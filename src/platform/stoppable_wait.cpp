#include "platform/stoppable_wait.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

namespace vantrel::platform {

namespace {

// Where no wake descriptor could be had, how often a wait looks at the stop token.
constexpr std::chrono::milliseconds kStopCheckStep{20};

// poll()'s time-out for the time left until the deadline, rounded up so that a wait never spins on a
// remainder below one millisecond; -1 for no deadline.
int poll_timeout(WaitClock::time_point deadline, bool checking_stop_in_steps) {
  std::chrono::milliseconds step = std::chrono::milliseconds::max();
  if (deadline != kNoDeadline) {
    step = std::chrono::ceil<std::chrono::milliseconds>(deadline - WaitClock::now());
    step = std::max(step, std::chrono::milliseconds::zero());
  }
  if (checking_stop_in_steps) step = std::min(step, kStopCheckStep);
  if (step == std::chrono::milliseconds::max()) return -1;
  return static_cast<int>(std::min<std::int64_t>(step.count(), std::numeric_limits<int>::max()));
}

}  // namespace

WaitEnd sleep_for(std::chrono::nanoseconds duration, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  // Only a stop request wakes it: the predicate holds exactly then.
  woken.wait_for(lock, stop, duration, [] { return false; });
  return stop.stop_requested() ? WaitEnd::Stopped : WaitEnd::Elapsed;
}

void StopWake::Signal::operator()() const noexcept {
  if (fd < 0) return;
  const std::uint64_t one = 1;
  (void)!::write(fd, &one, sizeof one);
}

StopWake::StopWake(std::stop_token stop)
    : stop_(stop), event_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), on_stop_(stop, Signal{event_.get()}) {}

PollEnd poll_until(std::span<pollfd> entries, const StopWake& wake, WaitClock::time_point deadline) {
  std::vector<pollfd> watched(entries.begin(), entries.end());
  const bool has_wake = wake.fd() >= 0;
  if (has_wake) watched.push_back(pollfd{wake.fd(), POLLIN, 0});
  for (;;) {
    if (wake.stop_requested()) return PollEnd::Stopped;
    const int timeout = poll_timeout(deadline, !has_wake);
    const int ready = ::poll(watched.data(), watched.size(), timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return PollEnd::Failed;
    }
    if (has_wake && watched.back().revents != 0) return PollEnd::Stopped;
    if (ready > 0) {
      for (std::size_t i = 0; i < entries.size(); ++i) entries[i].revents = watched[i].revents;
      return PollEnd::Ready;
    }
    if (deadline != kNoDeadline && WaitClock::now() >= deadline) return PollEnd::TimedOut;
  }
}

}  // namespace vantrel::platform
