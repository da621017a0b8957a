/*
 * Tests adb invocation. The command builders return argument lists with per-command time limits
 * and single-quote any caller-supplied text passed to the device shell. run_adb_with_timeout is
 * run against a fake adb that appends one JSON line per run to a record file. The tests cover its
 * output and error text, the kill on timeout, the stop token, a missing program, the passed
 * environment and input, and large output.
 */
#include "runtime/adb_tool.hpp"

#include <future>

#include <gtest/gtest.h>

#include "support/child_remains.hpp"
#include "support/fake_scrcpy.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::runtime {
namespace {

using nlohmann::json;
using std::chrono::seconds;

// Connect and kill-server get 5 seconds, launcher resolution and activity start get 15, and the
// rest get 10.
TEST(AdbCommandTest, BuildsEachCommandLineWithItsLimit) {
  struct Case {
    AdbCommand command;
    std::vector<std::string> args;
    seconds limit;
  };
  // With a display id, "--display" and the number go before "-n"; with std::nullopt, both are left
  // out.
  const Case cases[] = {
      {adb_start_server_command(), {"start-server"}, seconds(10)},
      {adb_devices_command(), {"devices"}, seconds(10)},
      {adb_connect_command("192.168.1.5:5555"), {"connect", "192.168.1.5:5555"}, seconds(5)},
      {adb_pair_command("192.168.1.5:37000"), {"pair", "192.168.1.5:37000"}, seconds(10)},
      {adb_model_command("192.168.1.5:5555"), {"-s", "192.168.1.5:5555", "shell", "getprop ro.product.model"}, seconds(10)},
      {adb_display_probe_command("R58M"),
       {"-s", "R58M", "shell", "dumpsys display | grep -m1 mBaseDisplayInfo"},
       seconds(10)},
      {adb_resolve_launcher_command("R58M", "com.example.app"),
       {"-s", "R58M", "shell", "cmd", "package", "resolve-activity", "--brief", "--components", "-a",
        "android.intent.action.MAIN", "-c", "android.intent.category.LAUNCHER", "com.example.app"},
       seconds(15)},
      {adb_start_activity_command("R58M", std::nullopt, "com.example.app/.MainActivity"),
       {"-s", "R58M", "shell", "am", "start", "-n", "com.example.app/.MainActivity"},
       seconds(15)},
      {adb_start_activity_command("R58M", 7, "com.example.app/com.example.app.Main"),
       {"-s", "R58M", "shell", "am", "start", "--display", "7", "-n", "com.example.app/com.example.app.Main"},
       seconds(15)},
      {adb_kill_server_command(), {"kill-server"}, seconds(5)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.command.args, c.args);
    // The first argument labels a failing row, because several rows share a limit.
    EXPECT_EQ(c.command.limit, c.limit) << c.args.front();
  }
}

// Caller text becomes one single-quoted word, so ";", "$" and "$(...)" reach the device shell as
// plain characters. An embedded quote is closed, escaped and reopened as '\'', and empty text
// still yields the word ''.
TEST(AdbCommandTest, QuotesOutsideTextsForTheDeviceShell) {
  struct Case {
    std::string text;
    std::string word;
  };
  const Case cases[] = {
      {"com.evil;reboot", "'com.evil;reboot'"},
      {"com.example/.Main$Inner", "'com.example/.Main$Inner'"},
      {"a'b", "'a'\\''b'"},
      {"", "''"},
      {"$(reboot)", "'$(reboot)'"},
  };
  for (const auto& c : cases) {
    // Only the last argument carries the caller's text, so it alone is checked for both builders.
    EXPECT_EQ(adb_resolve_launcher_command("R58M", c.text).args.back(), c.word);
    EXPECT_EQ(adb_start_activity_command("R58M", std::nullopt, c.text).args.back(), c.word);
  }
}

TEST(AdbCommandTest, WritesExitStatusLikeTheSystem) {
  EXPECT_EQ(exit_status_text(1), "exit code: 1");
  EXPECT_EQ(exit_status_text(255), "exit code: 255");
  // A status that is negative as an int is written as lowercase hex of its 32 bits, while small
  // positive codes stay decimal.
  EXPECT_EQ(exit_status_text(static_cast<int>(0xC0000005u)), "exit code: 0xc0000005");
}

class RunAdbTest : public ::testing::Test {
 protected:
  // The fake is installed under dir_/runtime with "default" as its behaviour, and every run
  // appends a record to runs.jsonl for the test to read back.
  std::filesystem::path fake_adb(const json& behaviour) {
    return testing::install_fake_program(dir_ / "runtime", "adb",
                                         {{"record", (dir_ / "runs.jsonl").string()}, {"default", behaviour}});
  }

  testing::TempDir dir_;
};

// On success, stdout comes back with its trailing newline intact, stderr is dropped, and the
// invalid byte becomes the three-byte UTF-8 form of U+FFFD.
TEST_F(RunAdbTest, GivesStandardOutputUntrimmedWithInvalidUtf8Replaced) {
  // The last line is "bad \xff byte \n".
  auto adb = fake_adb({{"stdout", {"List of devices attached", "R58M\tdevice"}},
                       {"stdoutHex", "62616420ff2062797465200a"},
                       {"stderr", {"ignored"}}});
  auto result = run_adb_with_timeout(adb, {{"devices"}, seconds(10)}, {});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, "List of devices attached\nR58M\tdevice\nbad \xEF\xBF\xBD byte \n");
  auto runs = testing::read_fake_runs(dir_ / "runs.jsonl");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["argv"], json({"devices"}));
  // With no input given, the fake records its stdin as the string "null".
  EXPECT_EQ(runs[0]["stdin"], "null");
}

// Non-blank stderr is the error once trimmed. When stderr is empty or whitespace only, the error
// is the program path, a fixed text and exit_status_text of the code; stdout never appears in it.
TEST_F(RunAdbTest, FailureGivesTrimmedStandardErrorElseProgramAndExitCode) {
  struct Case {
    json behaviour;
    std::string expected;  // "{program}" stands for the program's path
  };
  const Case cases[] = {
      {{{"stderr", {"", "  error: device offline  ", ""}}, {"exitCode", 1}}, "error: device offline"},
      {{{"stdout", {"only on standard output"}}, {"exitCode", 1}}, "{program} 退出码 exit code: 1"},
      {{{"stderr", {" \t "}}, {"exitCode", 42}}, "{program} 退出码 exit code: 42"},
  };
  for (const auto& c : cases) {
    // Each row gets its own directory, so the expected path differs per row and no record file is
    // shared.
    testing::TempDir dir;
    auto adb = testing::install_fake_program(dir.path(), "adb", {{"default", c.behaviour}});
    auto result = run_adb_with_timeout(adb, {{"connect", "10.0.0.2:5555"}, seconds(10)}, {});
    std::string expected = c.expected;
    // 9 is the length of "{program}", so only the placeholder is replaced by the installed path.
    if (auto at = expected.find("{program}"); at != std::string::npos) expected.replace(at, 9, adb.string());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), expected);
  }
}

TEST_F(RunAdbTest, KillsAChildThatOutlivesItsTimeOut) {
  // The fake is configured to stay indefinitely and to trap termination, so only the one-second
  // limit can end this run.
  auto adb = fake_adb({{"stayMs", -1}, {"onTerm", "trap"}});
  auto result = run_adb_with_timeout(adb, {{"start-server"}, seconds(1)}, {});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "探测超时（超过 1 秒）");
  // A loaded machine may kill the child before it has recorded its run.
  EXPECT_LE(testing::read_fake_runs(dir_ / "runs.jsonl").size(), 1u);
  // Checks that the timed-out child was reaped and not left running.
  EXPECT_FALSE(testing::any_child_remains());
}

TEST_F(RunAdbTest, StopKillsTheRunningAdbAtOnce) {
  auto adb = fake_adb({{"stayMs", -1}, {"onTerm", "trap"}});
  std::stop_source stop;
  // A limit far beyond the test's own time-out: only the stop can end this run.
  auto running = std::async(std::launch::async, [&] {
    // The stop token goes in the options argument, after the command and the empty environment.
    return run_adb_with_timeout(adb, {{"start-server"}, seconds(600)}, {}, {.stop = stop.get_token()});
  });
  // Waiting for the fake's own record ensures that the stop arrives while the child is running,
  // not before it starts.
  auto runs = testing::wait_for_fake_runs(dir_ / "runs.jsonl", 1);
  stop.request_stop();
  // This assertion comes after request_stop, so a failure here cannot leave the async call
  // blocking the future's destructor for the full 600 seconds.
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(running.wait_for(seconds(60)), std::future_status::ready);
  auto result = running.get();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), kAdbWaitStopped);
  // The pid comes from the fake's record, so the check targets the exact process that was started.
  EXPECT_FALSE(testing::child_remains(runs[0]["pid"].get<int>()));
}

TEST_F(RunAdbTest, MissingProgramGivesTheSystemText) {
  // Nothing was installed at this path, so the error is the system's message for a missing file,
  // not the exit-code text.
  auto result = run_adb_with_timeout(dir_ / "runtime" / "adb", {{"devices"}, seconds(10)}, {});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "No such file or directory");
}

TEST_F(RunAdbTest, RunsInTheGivenEnvironmentWithTheGivenInput) {
  auto adb = fake_adb({{"readStdin", true}, {"stdout", {"Successfully paired"}}});
  const platform::Environment environment(
      platform::Environment::Variables{{"ADB_SERVER_SOCKET", "tcp:127.0.0.1:15037"}});
  // The input is written to the child's stdin. The recorded env below equals the given map
  // exactly, so nothing from the test's own environment is added.
  auto result = run_adb_with_timeout(adb, adb_pair_command("192.168.1.5:37000"), environment, {.input = "123456\n"});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, "Successfully paired\n");

  auto runs = testing::read_fake_runs(dir_ / "runs.jsonl");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["argv"], json({"pair", "192.168.1.5:37000"}));
  EXPECT_EQ(runs[0]["stdinText"], "123456\n");
  EXPECT_EQ(runs[0]["env"], json({{"ADB_SERVER_SOCKET", "tcp:127.0.0.1:15037"}}));
}

TEST_F(RunAdbTest, LargeOutputComesBackWhole) {
  // Four MiB is far more than a pipe holds at once, so output must be read while the child is
  // still writing for the run to finish whole.
  auto adb = fake_adb({{"stdoutBytes", 4 * 1024 * 1024}});
  auto result = run_adb_with_timeout(adb, {{"shell", "cat big"}, seconds(60)}, {});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->size(), 4u * 1024 * 1024);
}

}  // namespace
}  // namespace vantrel::runtime
