#include "shell/exit_signals.hpp"

#include <csignal>

#include <algorithm>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>
#include <gtest/gtest.h>

namespace vantrel::shell {
namespace {

// What the child saw, as its exit code.
constexpr int kSawTerm = 1 << 0;
constexpr int kSawHup = 1 << 1;
constexpr int kHupStillIgnored = 1 << 2;
constexpr int kNoTermWithinLimit = 1 << 3;

bool contains(const std::vector<int>& seen, int signal_number) {
  return std::find(seen.begin(), seen.end(), signal_number) != seen.end();
}

// In a child of its own, so the signals and the disposition stay there: installs the handlers the way
// the program does, sends itself SIGHUP and then SIGTERM, turns the main context until every handler
// due has run (SIGHUP's too, unless the signal is still ignored and so never delivered), and reports
// which ran.
int child_report(bool started_with_hup_ignored) {
  if (started_with_hup_ignored) ::signal(SIGHUP, SIG_IGN);
  std::vector<int> seen;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  int report = 0;
  {
    bool hup_due = true;
    ExitSignals signals([&](int signal_number) {
      seen.push_back(signal_number);
      if (contains(seen, SIGTERM) && (!hup_due || contains(seen, SIGHUP))) g_main_loop_quit(loop);
    });
    struct sigaction current {};
    if (::sigaction(SIGHUP, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
      report |= kHupStillIgnored;
      hup_due = false;
    }
    const guint limit = g_timeout_add_seconds(
        30,
        [](gpointer data) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(data));
          return G_SOURCE_REMOVE;
        },
        loop);
    ::raise(SIGHUP);
    ::raise(SIGTERM);
    g_main_loop_run(loop);
    if (!contains(seen, SIGTERM)) {
      report |= kNoTermWithinLimit;
    } else {
      g_source_remove(limit);
    }
  }
  g_main_loop_unref(loop);
  if (contains(seen, SIGTERM)) report |= kSawTerm;
  if (contains(seen, SIGHUP)) report |= kSawHup;
  return report;
}

int report_of_child(bool started_with_hup_ignored) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(child_report(started_with_hup_ignored));
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(ExitSignals, ASignalIgnoredAtStartStaysIgnoredWhileTheOthersTakeTheExit) {
  struct Case {
    const char* name;
    bool started_with_hup_ignored;
    int report;
  };
  const Case cases[] = {
      // nohup: the hang-up of the terminal must not end the program.
      {"started under nohup", true, kSawTerm | kHupStillIgnored},
      {"started plainly", false, kSawTerm | kSawHup},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(report_of_child(c.started_with_hup_ignored), c.report) << c.name;
  }
}

}  // namespace
}  // namespace vantrel::shell
