/*
 * Decides at startup whether a relaunched process must wait for its predecessor. It reads the pid
 * after the switch, waits on a pidfd for that process to end, and returns an exit code when it is
 * still alive.
 */
#include "app/relaunch_wait.hpp"

#include <algorithm>
#include <cerrno>
#include <limits>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "config/daily_log_writer.hpp"

namespace vantrel::app {

// A single leading "+" is dropped and zero is refused. For example, "+42" gives 42 and "0" gives
// nullopt.
std::optional<std::uint32_t> parse_process_id(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  const auto value = config::parse_all_digits(text);
  if (!value || *value == 0) return std::nullopt;
  return value;
}

// Takes the value after the switch and skips past it. A second occurrence voids the wait:
// "--relaunch-after 42 --relaunch-after 43" gives nullopt.
std::optional<std::uint32_t> relaunch_predecessor(std::span<const std::string> args) {
  std::optional<std::uint32_t> pid;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != kRelaunchAfterSwitch) continue;
    if (i + 1 == args.size()) return std::nullopt;
    const auto value = parse_process_id(args[i + 1]);
    if (!value || pid) return std::nullopt;
    pid = value;
    ++i;
  }
  return pid;
}

PredecessorWait wait_for_predecessor(std::uint32_t pid, std::chrono::milliseconds time_limit) {
  // Ids beyond the signed range name no process; the kernel would read them as negative.
  if (pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return PredecessorWait::NotRunning;
  // A failed pidfd_open, such as for a process that no longer exists, is taken to mean it is not
  // running.
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0U));
  if (fd < 0) return PredecessorWait::NotRunning;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + time_limit;
  PredecessorWait outcome = PredecessorWait::StillRunning;
  for (;;) {
    // The time left is recomputed on every pass so EINTR retries do not extend the deadline. ceil
    // makes a sub-millisecond remainder still wait 1 ms, and a negative remainder is clamped to 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    // A pidfd becomes readable once the process has exited.
    if (ready > 0) {
      outcome = PredecessorWait::Ended;
      break;
    }
    if (ready == 0) {
      outcome = PredecessorWait::StillRunning;
      break;
    }
    // Interrupted polls retry; any other error ends the wait as Failed.
    if (errno != EINTR) {
      outcome = PredecessorWait::Failed;
      break;
    }
  }
  ::close(fd);
  return outcome;
}

std::optional<int> relaunch_gate(std::span<const std::string> args, std::chrono::milliseconds time_limit) {
  const auto pid = relaunch_predecessor(args);
  if (!pid) return std::nullopt;
  switch (wait_for_predecessor(*pid, time_limit)) {
    case PredecessorWait::Ended:
    case PredecessorWait::NotRunning:
      return std::nullopt;
    case PredecessorWait::StillRunning:
    // A failed wait is treated like a predecessor that is still running.
    case PredecessorWait::Failed:
      break;
  }
  return kPredecessorStillRunningExit;
}

}  // namespace vantrel::app
