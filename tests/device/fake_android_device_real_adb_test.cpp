// The fake Android device of tests/support against Debian's real adb server: what later tests rely on.
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/file_contents.hpp"
#include "support/real_adb_server.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Each test gets a fresh temp dir and a real adb server whose home lives inside it. dir_ must be
// declared before server_ because members initialise in declaration order and server_ uses dir_'s
// path. They are destroyed in reverse, so the server goes before the directory.
class FakeDeviceWithRealAdb : public ::testing::Test {
 protected:
  // This overwrites answers.json in the test's dir. The returned path is meant for
  // FakeAdbDeviceOptions::answers.
  std::filesystem::path write_answers(const json& table) const {
    const auto path = dir_ / "answers.json";
    write_file_bytes(path, table.dump());
    return path;
  }

  TempDir dir_;
  RealAdbServer server_{dir_ / "home"};
};

TEST_F(FakeDeviceWithRealAdb, IsListedAsDeviceWithTheModelItWasGiven) {
  FakeAdbDeviceOptions options;
  options.model = "Test_Tablet";
  FakeAdbDevice device(options);
  // The device must be connected to the server before any adb command can name its serial.
  ASSERT_TRUE(server_.connect_device(device.serial()));

  const auto listed = server_.adb({"devices", "-l"});
  ASSERT_TRUE(listed.has_value()) << listed.error();
  // Searching for the serial plus a space keeps a longer serial with the same start from matching.
  // If no newline follows, substr takes the rest of the text.
  const auto line_start = listed->find(device.serial() + " ");
  ASSERT_NE(line_start, std::string::npos) << *listed;
  const std::string line = listed->substr(line_start, listed->find('\n', line_start) - line_start);
  EXPECT_NE(line.find(" device "), std::string::npos) << line;
  EXPECT_NE(line.find(" model:Test_Tablet "), std::string::npos) << line;
}

TEST_F(FakeDeviceWithRealAdb, ShellCommandGetsTheFirstMatchingAnswer) {
  std::string large;
  // 60000 lines of "line N\n" come to 648,890 bytes.
  for (int i = 0; i < 60000; ++i) large += "line " + std::to_string(i) + "\n";  // several transport messages
  // Rules are tried in table order and the first match answers. "pm list packages -3" hits the "pm
  // list packages" prefix before the broader "pm" rule, while "pm path com.example" falls through
  // to "pm". A rule without output, stderr or exitCode gives empty text and exit 0.
  const auto answers = write_answers(json::array({
      {{"command", "getprop ro.product.model"}, {"output", "Test Tablet\n"}},
      {{"prefix", "pm list packages"}, {"output", "package:com.example.first\npackage:com.example.second\n"}},
      {{"prefix", "pm"}, {"stderr", "Error: unknown command\n"}, {"exitCode", 255}},
      {{"command", "am start -n com.example/.Main"},
       {"output", "Starting: Intent { cmp=com.example/.Main }\n"},
       {"stderr", "Error: Activity class does not exist.\n"},
       {"exitCode", 1}},
      {{"command", "cat large"}, {"output", large}},
  }));
  FakeAdbDeviceOptions options;
  options.answers = answers;
  FakeAdbDevice device(options);
  ASSERT_TRUE(server_.connect_device(device.serial()));

  struct Case {
    std::string command;
    std::string out;
    std::string err;
    int exit_code;
  };
  const std::vector<Case> cases = {
      {"getprop ro.product.model", "Test Tablet\n", "", 0},
      {"getprop ro.product.model extra", "", "", 0},  // a whole-command rule does not match a longer one
      {"pm list packages -3", "package:com.example.first\npackage:com.example.second\n", "", 0},
      {"pm path com.example", "", "Error: unknown command\n", 255},
      {"am start -n com.example/.Main", "Starting: Intent { cmp=com.example/.Main }\n",
       "Error: Activity class does not exist.\n", 1},
      {"cat large", large, "", 0},
      {"wm size", "", "", 0},
  };
  for (const Case& expected : cases) {
    // adb_run keeps stdout, stderr and the exit code apart, which the default shell protocol
    // carries separately.
    const auto run = server_.adb_run({"-s", device.serial(), "shell", expected.command});
    ASSERT_TRUE(run.has_value()) << run.error();
    EXPECT_EQ(run->out, expected.out) << expected.command;
    EXPECT_EQ(run->err, expected.err) << expected.command;
    EXPECT_EQ(run->exit_code, expected.exit_code) << expected.command;
  }
}

// "shell -x" turns the shell protocol off: both outputs arrive as one and no exit code comes back.
TEST_F(FakeDeviceWithRealAdb, ShellWithoutTheShellProtocolGetsBothOutputsInOne) {
  const auto answers = write_answers(json::array({
      {{"prefix", "pm"}, {"output", "out\n"}, {"stderr", "err\n"}, {"exitCode", 3}},
  }));
  FakeAdbDeviceOptions options;
  options.answers = answers;
  FakeAdbDevice device(options);
  ASSERT_TRUE(server_.connect_device(device.serial()));

  const auto run = server_.adb_run({"-s", device.serial(), "shell", "-x", "pm list packages"});
  ASSERT_TRUE(run.has_value()) << run.error();
  // stdout comes first, then stderr, and the rule's exit code 3 is lost.
  EXPECT_EQ(run->out, "out\nerr\n");
  EXPECT_EQ(run->exit_code, 0);
}

TEST_F(FakeDeviceWithRealAdb, CommandLogKeepsEveryCommandByteForByte) {
  const auto log = dir_ / "commands.log";
  FakeAdbDeviceOptions options;
  options.command_log = log;
  FakeAdbDevice device(options);
  ASSERT_TRUE(server_.connect_device(device.serial()));

  // These commands cover quotes, a backslash, an embedded newline, non-ASCII bytes and a byte that
  // is not valid UTF-8.
  const std::vector<std::string> commands = {
      "am start -n 'com.example.app/.MainActivity' --es text 'a b'",
      "echo \"double\" back\\slash",
      "printf 'x\ny'",
      "echo \xe4\xbd\xa0\xe5\xa5\xbd",
      "\xff\x01 end",
  };
  for (const std::string& command : commands) {
    ASSERT_TRUE(server_.adb({"-s", device.serial(), "shell", command})) << command;
  }

  EXPECT_EQ(read_device_command_log(log), commands);
  // The log keeps one command per line. Backslashes are doubled, and newlines and non-ASCII bytes
  // are written as \xNN escapes. read_device_command_log undoes this to get back the exact bytes.
  EXPECT_EQ(read_file_bytes(log),
            "am start -n 'com.example.app/.MainActivity' --es text 'a b'\n"
            "echo \"double\" back\\\\slash\n"
            "printf 'x\\x0ay'\n"
            "echo \\xe4\\xbd\\xa0\\xe5\\xa5\\xbd\n"
            "\\xff\\x01 end\n");
}

TEST_F(FakeDeviceWithRealAdb, StoppedDeviceGoesOffline) {
  FakeAdbDevice device;
  ASSERT_TRUE(server_.connect_device(device.serial()));

  device.stop();
  // The server notices the stop only after some delay, so the test polls every 50 ms for up to 15
  // s. A failed adb call counts as an empty listing and is retried.
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  std::string listed;
  while (std::chrono::steady_clock::now() < deadline) {
    listed = server_.adb({"devices"}).value_or("");
    if (listed.find(device.serial() + "\toffline\n") != std::string::npos) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_NE(listed.find(device.serial() + "\toffline\n"), std::string::npos) << listed;
}

// A bad table makes the FakeAdbDevice constructor throw runtime_error, so a device that starts at
// all is a failure. Rules are numbered from 0. An empty prefix is accepted, so in the fourth case
// the error names rule 1, whose exitCode 256 is beyond the 255 accepted earlier.
TEST(FakeDeviceAnswers, BadTableStopsTheDeviceWithTheReason) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{", "is not JSON"},
      {R"({"wm size": ""})", "is not a JSON array"},
      {R"([{"command": "a", "prefix": "a"}])", "rule 0 needs exactly one of \"command\" and \"prefix\""},
      {R"([{"prefix": ""}, {"command": "a", "exitCode": 256}])", "rule 1 has an \"exitCode\""},
      {R"([{"command": "a", "output": 5}])", "rule 0 has a non-string \"output\""},
      {R"([{"command": "a", "exit": 1}])", "rule 0 has an unknown key \"exit\""},
  };
  TempDir dir;
  FakeAdbDeviceOptions options;
  options.answers = dir / "answers.json";
  for (const auto& [table, reason] : cases) {
    // The same file is rewritten for each case before a new device reads it.
    write_file_bytes(*options.answers, table);
    try {
      FakeAdbDevice device(options);
      ADD_FAILURE() << "started with " << table;
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace vantrel::testing
