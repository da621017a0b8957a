/*
 * Checks that OpenAppResult serializes to ordered JSON with all four keys in a fixed order: absent
 * warning and notice become null, and present ones appear as objects carrying their code.
 */
#include "session/open_app_records.hpp"

#include <gtest/gtest.h>

namespace vantrel::session {
namespace {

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
