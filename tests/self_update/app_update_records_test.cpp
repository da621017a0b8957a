/*
 * Checks that the update records serialize to JSON with their keys in declared order, compared as
 * exact dumped strings through ordered_json. It also checks how a channel view appears inside a
 * progress event.
 */
#include "self_update/app_update_records.hpp"

#include <gtest/gtest.h>

namespace vantrel::self_update {
namespace {

using nlohmann::ordered_json;

TEST(AppUpdateRecordsTest, WireFormsKeepTheirKeyOrder) {
  EXPECT_EQ(serialize_app_update_error(update_error_no_asset("最新发行不是正式版本")).dump(),
            R"({"kind":"noAsset","message":"最新发行不是正式版本"})");
  EXPECT_EQ(ordered_json(update_error_check("c")).dump(), R"({"kind":"check","message":"c"})");
  EXPECT_EQ(ordered_json(update_error_write("w")).dump(), R"({"kind":"write","message":"w"})");
  EXPECT_EQ(ordered_json(update_error_download("d")).dump(), R"({"kind":"download","message":"d"})");
  EXPECT_EQ(ordered_json(AppUpdateCheck{"2.7.0", "2.8.0", "ready"}).dump(),
            R"({"current":"2.7.0","latest":"2.8.0","state":"ready"})");
  EXPECT_EQ(ordered_json(AppUpdateOutcome{"canceled", ""}).dump(), R"({"status":"canceled","version":""})");
  EXPECT_EQ(ordered_json(AppUpdateProgress{"download", 42, download::ChannelView::proxy("https://m.example")}).dump(),
            R"({"phase":"download","percent":42,"channelView":{"kind":"proxy","url":"https://m.example"}})");
  // A progress event with no channel view serializes channelView as null.
  EXPECT_EQ(ordered_json(AppUpdateProgress{"verify", 100, std::nullopt}).dump(),
            R"({"phase":"verify","percent":100,"channelView":null})");
}

TEST(AppUpdateRecordsTest, AMirrorLoginNeverReachesAProgressEvent) {
  // The proxy URL carries a user and password; the dumped event must not contain the password
  // text.
  const auto text =
      ordered_json(AppUpdateProgress{"download", 0, download::ChannelView::proxy("https://u:pw@m.example")}).dump();
  EXPECT_EQ(text.find("pw"), std::string::npos) << text;
}

}  // namespace
}  // namespace vantrel::self_update
