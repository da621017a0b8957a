#pragma once

#include <poll.h>

#include <chrono>
#include <span>
#include <stop_token>

#include "platform/file_io.hpp"

namespace vantrel::platform {

// How a wait that a stop request can cut short ended.
enum class WaitEnd { Elapsed, Stopped };

// Sleeps for the duration, or less when stop is requested meanwhile (or was already).
WaitEnd sleep_for(std::chrono::nanoseconds duration, std::stop_token stop);

// A descriptor that becomes readable once stop is requested on the token, so that a poll() on sockets
// or pipes wakes at once instead of waiting for its time-out. Neither copied nor moved: the stop
// callback refers to it.
class StopWake {
 public:
  explicit StopWake(std::stop_token stop);
  StopWake(const StopWake&) = delete;
  StopWake& operator=(const StopWake&) = delete;

  // -1 when the system gave no descriptor; the waits below then look at the token in short steps.
  int fd() const { return event_.get(); }
  bool stop_requested() const { return stop_.stop_requested(); }

 private:
  struct Signal {
    int fd;
    void operator()() const noexcept;
  };

  std::stop_token stop_;
  UniqueFd event_;
  // Declared last, so it is unregistered before the descriptor it writes to is closed.
  std::stop_callback<Signal> on_stop_;
};

// How a poll that a stop request can cut short ended. Failed carries no text: the caller's descriptor
// state tells more than poll's errno would.
enum class PollEnd { Ready, TimedOut, Stopped, Failed };

using WaitClock = std::chrono::steady_clock;
inline constexpr WaitClock::time_point kNoDeadline = WaitClock::time_point::max();

// poll() on the entries until one has an event (their revents are then set), the deadline passes or
// stop is requested. Interrupted system calls are retried with the time that is left.
PollEnd poll_until(std::span<pollfd> entries, const StopWake& wake, WaitClock::time_point deadline);

}  // namespace vantrel::platform
