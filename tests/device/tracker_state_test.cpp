/*
 * Checks how a TrackerSlot keeps the adb transport lists that tracker_snapshot reads back. Probe
 * results go in through record_probe_result, or through refresh_transports, which asks the adb
 * server for its device listing. A failure keeps the last successful online and not_ready lists
 * and stores the error text. A warning is logged for each new failure text, and one info line is
 * logged when a success follows a failure.
 */
#include "device/tracker_state.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_adb_server.hpp"
#include "support/log_capture.hpp"

namespace vantrel::device {
namespace {

using namespace std::chrono_literals;
using testing::FakeAdbServer;
using testing::FakeAdbStep;
using ::testing::ElementsAre;

TEST(TrackerStateTest, FailuresKeepTheLastListsAndAreLoggedOncePerTextUntilRecovered) {
  const testing::LogCapture capture;
  TrackerSlot tracker;
  // The same failure text twice gives only one warning, and online stays nullopt because no
  // success has been recorded yet.
  record_probe_result(tracker, std::unexpected(std::string("甲")));
  record_probe_result(tracker, std::unexpected(std::string("甲")));
  EXPECT_EQ(tracker_snapshot(tracker).online, std::nullopt);

  record_probe_result(tracker, TransportLists{{"R58M"}, {"R9"}});
  // A success replaces both lists whole, so R9 leaves not_ready even though it was never reported
  // as gone.
  record_probe_result(tracker, TransportLists{{"R58M"}, {}});
  // Each new failure text after a recovery gets its own warning, and last_error holds the latest
  // one, here the third text.
  record_probe_result(tracker, std::unexpected(std::string("乙")));
  record_probe_result(tracker, std::unexpected(std::string("丙")));

  const TrackerState state = tracker_snapshot(tracker);
  EXPECT_EQ(state.last_error, "丙");
  EXPECT_EQ(state.online, std::set<std::string>{"R58M"});
  EXPECT_TRUE(state.not_ready.empty());
  // The recovery line names the failure it ended; no recovery line follows the last two failures
  // because no success came after them.
  EXPECT_THAT(capture.lines(), ElementsAre("[WARN] [device] 连接标识探测失败：甲（沿用上一次成功的结果）",
                                           "[INFO] [device] 连接标识探测已恢复（此前失败原因：甲）",
                                           "[WARN] [device] 连接标识探测失败：乙（沿用上一次成功的结果）",
                                           "[WARN] [device] 连接标识探测失败：丙（沿用上一次成功的结果）"));
}

TEST(TrackerStateTest, RefreshingAsksTheServerOnceAndRecordsWhatItSays) {
  FakeAdbServer server;
  // The single host:devices answer sorts serials by state: "device" goes to online and
  // "unauthorized" goes to not_ready.
  server.on("host:devices", {FakeAdbStep::send(FakeAdbServer::okay("R58M\tdevice\nR9\tunauthorized\n"))});
  AdbServerAccess access;
  access.env = testing::adb_server_env(server.port());
  TrackerSlot tracker;
  refresh_transports(access, tracker);
  EXPECT_EQ(tracker_snapshot(tracker).online, std::set<std::string>{"R58M"});
  EXPECT_EQ(tracker_snapshot(tracker).not_ready, std::set<std::string>{"R9"});

  // Nothing listening: the error is recorded, the server is not started, the lists stay.
  AdbServerAccess nowhere;
  nowhere.env = testing::adb_server_env(testing::unused_loopback_port());
  // If the refresh tried to start a server, it would ask for this runtime directory.
  nowhere.runtime_dir = [] { return std::expected<std::filesystem::path, std::string>("/must/not/be/used"); };
  refresh_transports(nowhere, tracker);
  // Only the prefix is compared because the rest of the message carries the connection detail.
  EXPECT_THAT(tracker_snapshot(tracker).last_error.value_or(""), ::testing::StartsWith("无法连接 adb 服务端"));
  EXPECT_EQ(tracker_snapshot(tracker).online, std::set<std::string>{"R58M"});
}

}  // namespace
}  // namespace vantrel::device
