/*
 * Tests the list_device_apps and open_app commands through a CommandRig whose app services are
 * replaced by fakes. SetUp installs lambdas that record each device id or request they receive.
 * Each lambda then answers either fixed data or the UserError stored in list_error_ or
 * open_error_. Each test calls a command by name with JSON arguments and compares the answer with
 * the ok, user_error or refused helpers. It then checks the recorded calls to see what reached the
 * service and what argument parsing refused before it.
 */
#include "app/commands/device_app_commands.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/command_rig.hpp"

namespace vantrel::app::commands {
namespace {

using nlohmann::json;
using testing::CommandRig;
using testing::ok;
using testing::ordered;
using testing::refused;
using testing::user_error;

class DeviceAppCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake records the device id before choosing its answer, so failing calls are counted too.
    // The two entries must come back in this order, each as name, package and system.
    rig_.services.apps.list = [this](std::string_view device_id)
        -> std::expected<std::vector<session::AppEntry>, config::UserError> {
      listed_.emplace_back(device_id);
      if (list_error_) return std::unexpected(*list_error_);
      return std::vector<session::AppEntry>{{"设置", "com.android.settings", true}, {"Reader", "com.example", false}};
    };
    // The fake records the request exactly as the command built it. Unless open_error_ is set, it
    // answers startedWindow true with a notice. It leaves sessions and warning at their defaults,
    // which appear as [] and null in the answer.
    rig_.services.apps.open = [this](const session::OpenAppRequest& request)
        -> std::expected<session::OpenAppResult, config::UserError> {
      opened_.push_back(request);
      if (open_error_) return std::unexpected(*open_error_);
      session::OpenAppResult result;
      result.startedWindow = true;
      result.notice = config::make_user_message("apps.fallbackNewWindow");
      return result;
    };
  }

  CommandRig rig_;
  std::vector<std::string> listed_;
  std::vector<session::OpenAppRequest> opened_;
  // Empty means the fake succeeds; a test sets one partway through to make the following calls
  // fail with that error.
  std::optional<config::UserError> list_error_;
  std::optional<config::UserError> open_error_;
};

TEST_F(DeviceAppCommands, ListDeviceAppsAnswersTheEntries) {
  EXPECT_EQ(rig_.call("list_device_apps", {{"deviceId", "dev-1"}}),
            ok(ordered(R"([{"name":"设置","package":"com.android.settings","system":true},)"
                       R"({"name":"Reader","package":"com.example","system":false}])")));
  EXPECT_EQ(listed_, std::vector<std::string>{"dev-1"});

  // The detail attached to the error is passed through as the answer's second field.
  list_error_ = config::user_error_with_detail(config::make_user_error("apps.listFailed"), "未读取到应用列表");
  EXPECT_EQ(rig_.call("list_device_apps", {{"deviceId", "dev-1"}}),
            user_error("apps.listFailed", "未读取到应用列表"));

  // A missing deviceId is refused by argument parsing before the service runs. So listed_ holds
  // two ids: the successful call and the failing one.
  EXPECT_EQ(rig_.call("list_device_apps", json::object()),
            refused("invalid args `deviceId` for command `list_device_apps`: command list_device_apps missing "
                    "required key deviceId"));
  EXPECT_EQ(listed_.size(), 2u);
}

TEST_F(DeviceAppCommands, OpenAppHandsTheRequestOverAndAnswersTheResult) {
  // The padded packageName and the unknown extra key show that the request reaches the service
  // with the spaces kept and extra keys dropped.
  const json request = {{"deviceId", "dev-1"},
                        {"packageName", " com.example "},
                        {"mode", "newWindow"},
                        {"args", {"--max-size=1024"}},
                        {"extra", true}};
  // The result's fields are answered in a fixed order, which ordered() pins.
  EXPECT_EQ(rig_.call("open_app", {{"request", request}}),
            ok(ordered(R"({"startedWindow":true,"sessions":[],"warning":null,)"
                       R"("notice":{"code":"apps.fallbackNewWindow"}})")));
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], (session::OpenAppRequest{"dev-1", " com.example ", "newWindow", {"--max-size=1024"}}));

  // A service error is answered as a user error, not as a refusal.
  open_error_ = config::make_user_error("apps.packageInvalid");
  EXPECT_EQ(rig_.call("open_app", {{"request", request}}), user_error("apps.packageInvalid"));
}

TEST_F(DeviceAppCommands, OpenAppRefusesAMalformedRequestWithTheFrameworksTexts) {
  const json full = {{"deviceId", "dev-1"}, {"packageName", "com.example"}, {"mode", "currentWindow"}, {"args", json::array()}};
  const auto without = [&](const char* key) {
    json copy = full;
    copy.erase(key);
    return copy;
  };
  const auto with = [&](const char* key, json value) {
    json copy = full;
    copy[key] = std::move(value);
    return copy;
  };
  struct Case {
    json args;
    std::string reason;
  };
  // Each case pairs the arguments with the parse reason that follows the fixed prefix naming the
  // argument and the command.
  const std::vector<Case> cases = {
      {json::object(), "command open_app missing required key request"},
      {{{"request", "com.example"}}, "invalid type: string \"com.example\", expected struct OpenAppRequest"},
      {{{"request", without("deviceId")}}, "missing field `deviceId`"},
      {{{"request", without("args")}}, "missing field `args`"},
      {{{"request", with("mode", nullptr)}}, "invalid type: null, expected a string"},
      {{{"request", with("args", "--no-control")}}, "invalid type: string \"--no-control\", expected a sequence"},
      {{{"request", with("args", {"-b", 8})}}, "invalid type: integer `8`, expected a string"},
      // A value of the wrong type is named before a missing key.
      {{{"request", {{"deviceId", 1}}}}, "invalid type: integer `1`, expected a string"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rig_.call("open_app", c.args),
              refused("invalid args `request` for command `open_app`: " + c.reason))
        << c.args.dump();
  }
  // No malformed request may reach the service, so the fake never recorded one.
  EXPECT_TRUE(opened_.empty());
}

}  // namespace
}  // namespace vantrel::app::commands
