#pragma once

// Whether a child of this test process is still there, and signalling it only while it is, for tests whose
// code under test starts and reaps it in-process.

#include <sys/types.h>
#include <sys/wait.h>

#include "support/process_identity.hpp"

namespace vantrel::testing {

// True while a child that matches runs or waits to be reaped; the reaping stays with the code under
// test. WNOHANG never sleeps, so no signal can interrupt it.
inline bool child_waitable(idtype_t type, id_t id) {
  siginfo_t info{};
  return ::waitid(type, id, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// True while this process's child with that id runs or waits to be reaped. Unlike a look in /proc, it
// never takes another process, or a thread, that was given the id once ours was reaped.
inline bool child_remains(pid_t pid) { return child_waitable(P_PID, static_cast<id_t>(pid)); }

// True while any child of this process runs or waits to be reaped (ECHILD otherwise): for a child killed
// at a limit before it could record who it is, as a loaded machine may start it that late.
inline bool any_child_remains() { return child_waitable(P_ALL, 0); }

// Signals this process's child with that id, for a child that the code under test may reap meanwhile:
// once reaped, it is left alone, and so is any process that has been given its id since.
inline void signal_child(pid_t pid, int signal) {
  signal_if(pid, signal, [pid] { return child_remains(pid); });
}

}  // namespace vantrel::testing
