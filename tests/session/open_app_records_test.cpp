#include "session/open_app_records.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantrel::session {
namespace {

using nlohmann::json;

TEST(OpenAppRequestReading, NeedsAllFourKeysOfTheirTypes) {
  const json full = {{"deviceId", "dev-1"},
                     {"packageName", " com.example "},
                     {"mode", "newWindow"},
                     {"args", {"--max-size=1024"}},
                     {"extra", 1}};
  EXPECT_EQ(read_open_app_request(full),
            (OpenAppRequest{"dev-1", " com.example ", "newWindow", {"--max-size=1024"}}));

  struct Case {
    json value;
    std::string reason;
  };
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
  const std::vector<Case> cases = {
      {json::array(), "invalid type, expected an object"},
      {without("deviceId"), "missing field `deviceId`"},
      {without("packageName"), "missing field `packageName`"},
      {without("mode"), "missing field `mode`"},
      {without("args"), "missing field `args`"},
      {with("deviceId", 7), "invalid type for `deviceId`, expected a string"},
      {with("mode", nullptr), "invalid type for `mode`, expected a string"},
      {with("args", "--no-control"), "invalid type for `args`, expected a sequence of strings"},
      {with("args", {"--max-size", 1024}), "invalid type for `args`, expected a sequence of strings"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_open_app_request(c.value).error(), c.reason) << c.value.dump();
}

TEST(OpenAppResultJson, WritesEveryKeyInOrderWithNullsForAbsentValues) {
  OpenAppResult result;
  EXPECT_EQ(nlohmann::ordered_json(result).dump(),
            R"({"startedWindow":false,"sessions":[],"warning":null,"notice":null})");
  result.startedWindow = true;
  result.warning = config::make_user_error("session.timeSaveFailed");
  result.notice = config::make_user_message("apps.fallbackNewWindow");
  EXPECT_EQ(nlohmann::ordered_json(result).dump(),
            R"({"startedWindow":true,"sessions":[],"warning":{"code":"session.timeSaveFailed"},)"
            R"("notice":{"code":"apps.fallbackNewWindow"}})");
}

}  // namespace
}  // namespace vantrel::session
