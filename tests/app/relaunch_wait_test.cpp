/*
 * Tests the relaunch start-up path. relaunch_predecessor reads a process id from the arguments,
 * wait_for_predecessor waits up to a limit for that process to end, and relaunch_gate joins the
 * two. The gate gives no exit code when start-up may go on, and 1 when the predecessor outlives
 * the limit. The parameter table fixes the accepted form: exactly one "--relaunch-after", followed
 * by a separate decimal value from 1 to 4294967295, which may have one leading plus and leading
 * zeros. Predecessors are real child processes running /bin/sleep, so the waits see actual exits
 * and zombies.
 */
#include "app/relaunch_wait.hpp"

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

// Passed to posix_spawn so each child inherits this test's environment.
extern char** environ;

namespace vantrel::app {
namespace {

using namespace std::chrono_literals;

// name becomes the test's suffix through the lambda at the end of the instantiation; a nullopt in
// expected means no predecessor is found.
struct ArgsCase {
  const char* name;
  std::vector<std::string> args;
  std::optional<std::uint32_t> expected;
};

class RelaunchArguments : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(RelaunchArguments, FindsThePredecessorOnlyInTheExactForm) {
  EXPECT_EQ(relaunch_predecessor(GetParam().args), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RelaunchArguments,
    ::testing::Values(
        ArgsCase{"NoArguments", {}, std::nullopt},
        ArgsCase{"PlainId", {"--relaunch-after", "4242"}, 4242},
        ArgsCase{"LeadingPlus", {"--relaunch-after", "+4242"}, 4242},
        ArgsCase{"LeadingZeros", {"--relaunch-after", "0042"}, 42},
        ArgsCase{"LargestId", {"--relaunch-after", "4294967295"}, 4294967295u},
        ArgsCase{"Negative", {"--relaunch-after", "-1"}, std::nullopt},
        ArgsCase{"Zero", {"--relaunch-after", "0"}, std::nullopt},
        ArgsCase{"BeyondUnsigned32", {"--relaunch-after", "4294967296"}, std::nullopt},
        ArgsCase{"Word", {"--relaunch-after", "abc"}, std::nullopt},
        ArgsCase{"PlusAlone", {"--relaunch-after", "+"}, std::nullopt},
        ArgsCase{"Empty", {"--relaunch-after", ""}, std::nullopt},
        ArgsCase{"Spaces", {"--relaunch-after", " 42"}, std::nullopt},
        ArgsCase{"TwoPluses", {"--relaunch-after", "++42"}, std::nullopt},
        ArgsCase{"SwitchLast", {"--relaunch-after"}, std::nullopt},
        ArgsCase{"SwitchTwice", {"--relaunch-after", "4242", "--relaunch-after", "4243"}, std::nullopt},
        ArgsCase{"SwitchTwiceSecondInvalid", {"--relaunch-after", "4242", "--relaunch-after", "x"}, std::nullopt},
        ArgsCase{"SwitchLastAfterValid", {"--relaunch-after", "4242", "--relaunch-after"}, std::nullopt},
        ArgsCase{"JoinedForm", {"--relaunch-after=4242"}, std::nullopt},
        ArgsCase{"OtherCase", {"--Relaunch-After", "4242"}, std::nullopt},
        ArgsCase{"UnrelatedAround", {"--x", "--relaunch-after", "4242", "y"}, 4242},
        ArgsCase{"ValueLooksLikeSwitch", {"--relaunch-after", "--relaunch-after"}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A child process of the test that runs /bin/sleep; reaped (and killed if needed) on destruction.
class SleepingChild {
 public:
  // posix_spawn returns non-zero on failure; pid_ is then -1 and the destructor does nothing.
  explicit SleepingChild(const char* seconds) {
    const char* argv[] = {"sleep", seconds, nullptr};
    if (posix_spawn(&pid_, "/bin/sleep", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
  }
  // Kills with SIGKILL only a child that has not been reaped, then reaps it so no zombie outlives
  // the test.
  ~SleepingChild() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      reap();
    }
  }
  // Gives the id as the unsigned 32-bit type that the functions under test take.
  std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }
  void reap() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
  }
  // Waits until the child has exited, leaving it unreaped (a zombie).
  void wait_exited_unreaped() {
    // WNOWAIT leaves the child waitable, so it stays a zombie and reaped_ stays false until the
    // destructor reaps it.
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Takes the vector by value, so tests can pass brace lists of strings directly.
std::optional<int> gate(std::vector<std::string> args, std::chrono::milliseconds limit) {
  return relaunch_gate(args, limit);
}

TEST(PredecessorWait, WaitsUntilThePredecessorEnds) {
  // Taken before the spawn: all of the predecessor's 0.3 s lie after it, however late this thread runs.
  const auto start = std::chrono::steady_clock::now();
  SleepingChild child("0.3");
  ASSERT_GT(child.pid(), 0u);
  EXPECT_EQ(wait_for_predecessor(child.pid(), 10s), PredecessorWait::Ended);
  // Checks a lower bound below the 0.3 s sleep; it fails only if the wait returned early.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  EXPECT_EQ(gate({"--relaunch-after", std::to_string(child.pid())}, 10s), std::nullopt);
}

// A 30 s sleep against a 200 ms limit. The gate finds the switch among unrelated arguments and
// answers 1; the destructor then kills the child.
TEST(PredecessorWait, EndsWithExitCodeOneWhenThePredecessorOutlivesTheLimit) {
  SleepingChild child("30");
  ASSERT_GT(child.pid(), 0u);
  EXPECT_EQ(wait_for_predecessor(child.pid(), 200ms), PredecessorWait::StillRunning);
  EXPECT_EQ(gate({"x", "--relaunch-after", std::to_string(child.pid()), "y"}, 200ms), 1);
}

// The kernel gives out ids below pid_max only. A reaped child's id would not do: on a busy machine it goes
// to another process within seconds.
std::uint32_t id_of_no_process() {
  std::ifstream pid_max("/proc/sys/kernel/pid_max");
  std::uint32_t id = 0;
  pid_max >> id;
  return id;
}

TEST(PredecessorWait, GoesOnAtOnceForProcessesThatAreNotThere) {
  const std::uint32_t none = id_of_no_process();
  ASSERT_GT(none, 0u);
  EXPECT_EQ(wait_for_predecessor(none, 10s), PredecessorWait::NotRunning);
  EXPECT_EQ(gate({"--relaunch-after", std::to_string(none)}, 10s), std::nullopt);
  // Ids above the signed range name no process at all.
  EXPECT_EQ(wait_for_predecessor(4294967295u, 10s), PredecessorWait::NotRunning);
  EXPECT_EQ(gate({"--relaunch-after", "4294967295"}, 10s), std::nullopt);
}

TEST(PredecessorWait, CountsAZombieAsEnded) {
  // A sleep of "0" exits at once; the process still exists as a zombie but must count as ended.
  SleepingChild child("0");
  ASSERT_GT(child.pid(), 0u);
  child.wait_exited_unreaped();
  EXPECT_EQ(wait_for_predecessor(child.pid(), 10s), PredecessorWait::Ended);
}

// The child lives for 30 s, so any of these forms taken as a wait would make the gate hold for the
// full 10 s.
TEST(PredecessorWait, DoesNotWaitForAnInvalidOrRepeatedSwitch) {
  SleepingChild child("30");
  ASSERT_GT(child.pid(), 0u);
  const auto pid = std::to_string(child.pid());
  // Each of these would hold start-up for the whole limit if it were taken for a wait.
  EXPECT_EQ(gate({"--relaunch-after", pid, "--relaunch-after", pid}, 10s), std::nullopt);
  EXPECT_EQ(gate({"--relaunch-after=" + pid}, 10s), std::nullopt);
  EXPECT_EQ(gate({"--relaunch-after", "-" + pid}, 10s), std::nullopt);
}

}  // namespace
}  // namespace vantrel::app
