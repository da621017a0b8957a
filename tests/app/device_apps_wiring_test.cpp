#include "app/device_apps_wiring.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_adb_server.hpp"
#include "support/fake_scrcpy.hpp"
#include "support/fake_shell.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::app {
namespace {

using nlohmann::json;
using testing::FakeAdbServer;
using testing::FakeAdbStep;
using ::testing::HasSubstr;
using ::testing::Not;

// The app commands as the set-up wires them, over a shared state of their own: the program's adb server
// is the fake one, the runtime's adb and scrcpy the fake program.
class DeviceAppsWiring : public ::testing::Test {
 protected:
  DeviceAppsWiring() {
    std::filesystem::create_directories(runtime_dir());
    testing::install_fake_program(runtime_dir(), "adb", {{"record", adb_runs().string()}});
    // One entry in scrcpy's columns: the name padded to 30 characters, then the package.
    const std::string entry = " - Chrome" + std::string(24, ' ') + " com.android.chrome";
    testing::install_fake_program(runtime_dir(), "scrcpy",
                                  {{"modes", {{"--list-apps", {{"stdout", {"List of apps:", entry}}}}}}});
    config::AppConfig settings = config::default_config();
    settings.scrcpyDir = runtime_dir().string();
    settings.devices = {{"dev-1", "Pixel", "usb", "R58M", "", 0, {}}};
    state_.emplace(settings, config::KnownConfigFile{}, [this] { return config::config_file_path(location_); });
    // The tracker last saw the device: its status is idle, which the listing checks anew.
    state_->tracker.lock()->online = {"R58M"};
  }

  std::filesystem::path runtime_dir() const { return dir_ / "runtime"; }
  std::filesystem::path adb_runs() const { return dir_ / "adb-runs.jsonl"; }

  std::expected<std::vector<session::AppEntry>, config::UserError> list_apps() {
    const commands::DeviceApps apps = device_apps_of(
        *state_, location_, events_, {}, {},
        [](const config::Device&) -> std::expected<std::string, std::string> {
          return std::unexpected(std::string("no link"));
        });
    return apps.list("dev-1");
  }

  std::vector<json> adb_argvs() const {
    std::vector<json> argvs;
    for (const auto& run : testing::read_fake_runs(adb_runs())) argvs.push_back(run["argv"]);
    return argvs;
  }

  testing::TempDir dir_;
  FakeAdbServer server_;
  const platform::AppLocation location_ = platform::app_location_from(platform::Environment(
      {{"XDG_DATA_HOME", dir_.path().string()}, {"ANDROID_ADB_SERVER_PORT", std::to_string(server_.port())}}));
  std::optional<AppState> state_;
  testing::RecordingEventSink events_;
};

// A server that does not answer the re-check is started through the runtime's adb and asked once more,
// as the session start does; the listing then goes on without a warning.
TEST_F(DeviceAppsWiring, TheRecheckOfAnIdleDeviceStartsTheServerAndAsksAgain) {
  server_.on("host:devices", {FakeAdbStep::send(FakeAdbServer::fail("not started"))});
  server_.on("host:devices", {FakeAdbStep::send(FakeAdbServer::okay("R58M\tdevice\n"))});
  const testing::LogCapture capture;

  const auto apps = list_apps();
  ASSERT_TRUE(apps.has_value()) << apps.error().code;
  ASSERT_EQ(apps->size(), 1u);
  EXPECT_EQ((*apps)[0].package, "com.android.chrome");
  EXPECT_EQ(adb_argvs(), std::vector<json>{json({"start-server"})});
  EXPECT_EQ(server_.requests(), (std::vector<std::string>{"host:devices", "host:devices"}));
  EXPECT_THAT(capture.text(), Not(HasSubstr("读取应用列表前复核")));
}

// Still no answer after the start: the WARN line carries both failures, and the listing goes on with the
// status the interface showed.
TEST_F(DeviceAppsWiring, ARecheckThatFailsTwiceIsAWarningWithBothFailures) {
  server_.on("host:devices", {FakeAdbStep::send(FakeAdbServer::fail("not started"))});
  server_.on("host:devices", {FakeAdbStep::send(FakeAdbServer::fail("still not"))});
  const testing::LogCapture capture;

  ASSERT_TRUE(list_apps().has_value());
  EXPECT_EQ(adb_argvs(), std::vector<json>{json({"start-server"})});
  EXPECT_THAT(capture.lines(),
              ::testing::Contains("[WARN] [apps] 读取应用列表前复核「Pixel」失败：adb 服务端拒绝了请求：not started；"
                                  "拉起服务端后仍失败：adb 服务端拒绝了请求：still not（沿用界面状态继续）"));
}

}  // namespace
}  // namespace vantrel::app
