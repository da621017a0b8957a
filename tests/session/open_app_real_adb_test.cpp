/*
 * Runs open_app end to end through a real adb server connected to a fake device, and checks the
 * exact shell commands the device receives. The device answers each command by its prefix from a
 * JSON file and logs every command it gets. The registry holds one mirrored session bound to the
 * device's serial, and that session shows display 2. Starting a new session always fails here, so
 * success proves the current-window path was taken.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "session/open_app.hpp"
#include "support/fake_session.hpp"
#include "support/fake_shell.hpp"
#include "support/real_adb_server.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::session {
namespace {

using ::testing::ElementsAre;

// The fake device answers the launcher query with a component holding "$", as a real activity alias may,
// and records every shell command it receives.
TEST(OpenAppOnADevice, TheDeviceReceivesTheQuotedActivityStart) {
  testing::TempDir dir;
  const auto answers = dir / "answers.json";
  // An answer applies to any shell command that begins with its prefix. Both answers name a
  // component holding "$", so the am start line must quote it for the device's shell.
  std::ofstream(answers) << nlohmann::json::array(
      {{{"prefix", "cmd package resolve-activity"}, {"output", "com.example/.MainActivity$Alias\n"}},
       {{"prefix", "am start"}, {"output", "Starting: Intent { cmp=com.example/.MainActivity$Alias }\n"}}});
  const auto command_log = dir / "commands.log";
  testing::FakeAdbDevice device({.answers = answers, .command_log = command_log});
  // The server runs with its own home directory under the temporary directory, and its environment
  // is later handed to open_app.
  testing::RealAdbServer server(dir / "home");
  ASSERT_TRUE(server.connect_device(device.serial()));
  const auto runtime_dir = server.make_runtime_dir(dir / "runtime");

  state::Guarded<config::AppConfig> config(config::default_config());
  config.lock()->devices = {config::Device{"dev-1", "FakePhone", "wifi", "", "127.0.0.1", device.port(), {}}};
  SessionRegistry registry;
  SessionRecord mirrored = testing::session_without_process("dev-1", 1000);
  mirrored.connectionId = device.serial();
  // This display option on the running session is what makes the start carry --display 2.
  mirrored.args = {"--display-id=2"};
  add_session(registry, mirrored);
  testing::RecordingEventSink events;
  const platform::Environment environment = server.env();
  OpenAppSources sources{config, registry, events, {}, {}, {}, {}, environment};
  sources.runtime_ready = [&]() -> std::expected<std::filesystem::path, config::UserError> { return runtime_dir; };
  // Any attempt to start a new session fails with session.startFailed, so the test fails if
  // open_app falls back to a new window.
  sources.start_session = [](const config::Device&, const std::vector<std::string>&, bool)
      -> std::expected<StartedSession, config::UserError> {
    return std::unexpected(config::make_user_error("session.startFailed"));
  };

  // The spaces around the package are trimmed before it reaches either device command.
  const auto result = open_app(sources, OpenAppRequest{"dev-1", " com.example ", "currentWindow", {}});
  ASSERT_TRUE(result) << result.error().code << " " << result.error().detail.value_or("");
  EXPECT_FALSE(result->startedWindow);
  // The launcher query comes first. The component from its answer is then passed to am start
  // inside single quotes, on the display taken from the session's arguments.
  EXPECT_THAT(testing::read_device_command_log(command_log),
              ElementsAre("cmd package resolve-activity --brief --components -a android.intent.action.MAIN "
                          "-c android.intent.category.LAUNCHER com.example",
                          "am start --display 2 -n 'com.example/.MainActivity$Alias'"));
}

}  // namespace
}  // namespace vantrel::session
