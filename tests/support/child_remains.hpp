#pragma once

// Whether a child of this test process is still there, for tests whose code under test starts and reaps
// it in-process.

#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>

namespace vantrel::testing {

// True while this process's child with that id runs or waits to be reaped. Unlike a look in /proc, it
// never takes another process, or a thread, that was given the id once ours was reaped; and it leaves
// the reaping to the code under test.
inline bool child_remains(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// True while any child of this process runs or waits to be reaped: for a child killed at a limit
// before it could record who it is, as a loaded machine may start it that late.
inline bool any_child_remains() {
  siginfo_t info{};
  int result = 0;
  do {
    result = ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT);
  } while (result != 0 && errno == EINTR);
  // ECHILD: no child at all; otherwise one ended unreaped, or one still runs.
  return result == 0;
}

}  // namespace vantrel::testing
