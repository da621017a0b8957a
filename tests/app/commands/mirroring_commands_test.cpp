/*
 * Runs the mirroring commands through the command table, with the mirroring services taken from a
 * session start rig. That rig holds one stored device, "dev-a", whose serial A1 is marked online
 * and listed as a device by the fake adb server. The tests cover connecting and disconnecting,
 * field-by-field refusal of malformed request records, cancelling wireless scans, and pairing
 * without a runtime.
 */
#include "app/commands/mirroring_commands.hpp"

#include <gtest/gtest.h>

#include "config/logger.hpp"
#include "support/command_rig.hpp"
#include "support/session_start_rig.hpp"

namespace vantrel::app::commands {
namespace {

using nlohmann::json;
using testing::refused;
using testing::user_error;

// The command table over a session start rig: the fake scrcpy and adb of a runtime, a fake adb server.
class MirroringCommandsTest : public ::testing::Test {
 protected:
  MirroringCommandsTest() {
    // A static temp dir keeps the log directory alive for the whole process, because each fixture
    // calls `init_logger` on the same path again.
    static const vantrel::testing::TempDir logs;
    config::init_logger(logs.path(), std::nullopt);
    // The table's mirroring services are pointed at the session rig's context and wireless parts,
    // so commands act on the rig's fake runtime.
    rig_.services.mirroring = {&session_.context(), &session_.wireless()};
    session_.set_devices({config::Device{"dev-a", "Phone", "usb", "A1", "", 0, std::nullopt}});
    session_.set_online({"A1"});
    // The adb server answer lists A1 as a device, matching the online set above, so a connect
    // finds the device reachable.
    session_.answer_devices({"A1\tdevice\n"});
  }

  vantrel::testing::SessionStartRig session_;
  vantrel::testing::CommandRig rig_;
};

TEST_F(MirroringCommandsTest, ConnectAndDisconnectThroughTheTable) {
  // Connect arguments are nested under `request`; the extra scrcpy argument is passed through to
  // the fake program.
  auto connected = rig_.call_task("connect_device", {{"request", {{"deviceId", "dev-a"}, {"args", {"--no-audio"}}}}});
  ASSERT_TRUE(connected.has_value());
  ASSERT_TRUE(connected->ok) << connected->value.dump();
  // The full dump fixes the outcome's key order and its null error and warning.
  EXPECT_EQ(connected->value["outcomes"][0].dump(),
            R"({"deviceId":"dev-a","alias":"Phone","ok":true,"error":null,"warning":null})");
  EXPECT_EQ(connected->value["degraded"], false);
  EXPECT_EQ(connected->value["warning"], nullptr);
  EXPECT_EQ(connected->value["sessions"].size(), 1u);

  // Connecting the same device while its session runs is refused instead of starting a second
  // session.
  EXPECT_EQ(rig_.call("connect_device", {{"request", {{"deviceId", "dev-a"}, {"args", json::array()}}}}),
            user_error("session.alreadyRunning"));
  auto stopped = rig_.call("disconnect_device", {{"deviceId", "dev-a"}});
  ASSERT_TRUE(stopped.ok) << stopped.value.dump();
  // The disconnect answer is a list of session records; the stopped one reads `running: false`.
  EXPECT_EQ(stopped.value[0]["running"], false);
  EXPECT_EQ(rig_.call("disconnect_session", {{"sessionId", "none"}}), user_error("session.noSession"));

  // An unknown device in `connect_all` does not fail the whole call: the call answers ok and the
  // error sits in that device's outcome.
  auto all = rig_.call("connect_all", {{"requests", {{{"deviceId", "nope"}, {"args", json::array()}}}}});
  ASSERT_TRUE(all.ok);
  EXPECT_EQ(all.value["outcomes"][0]["error"]["code"], "session.deviceNotFound");
  EXPECT_TRUE(rig_.call("disconnect_all").ok);
}

TEST_F(MirroringCommandsTest, RequestRecordsAreReadFieldByField) {
  // Each case holds one malformed argument set; it is matched with the message of the same index
  // below.
  const std::vector<std::pair<std::string, json>> cases = {
      {"connect_device", json::object()},
      {"connect_device", {{"request", {{"deviceId", "dev-a"}}}}},
      {"connect_device", {{"request", {{"deviceId", 5}, {"args", json::array()}}}}},
      {"connect_all", {{"requests", {{"deviceId", "dev-a"}}}}},
      {"pair_wireless", {{"request", {{"address", "10.0.0.2:4000"}}}}},
      {"pair_wireless", {{"request", "10.0.0.2"}}},
      {"join_wireless", {{"request", {{"ip", "10.0.0.2"}, {"port", 70000}}}}},
      {"join_wireless", {{"request", {{"ip", "10.0.0.2"}, {"port", 5555}, {"alias", 3}}}}},
  };
  const std::vector<std::string> expected = {
      "invalid args `request` for command `connect_device`: command connect_device missing required key request",
      "invalid args `request` for command `connect_device`: missing field `args`",
      "invalid args `request` for command `connect_device`: invalid type: integer `5`, expected a string",
      "invalid args `requests` for command `connect_all`: invalid type: map, expected a sequence",
      "invalid args `request` for command `pair_wireless`: missing field `code`",
      "invalid args `request` for command `pair_wireless`: invalid type: string \"10.0.0.2\", expected struct "
      "PairRequest",
      "invalid args `request` for command `join_wireless`: invalid value: integer `70000`, expected u16",
      "invalid args `request` for command `join_wireless`: invalid type: integer `3`, expected a string",
  };
  // Every case is refused with the exact parser text, and the streamed JSON is printed to show
  // which case failed.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(rig_.call(cases[i].first, cases[i].second), refused(expected[i])) << cases[i].second.dump();
  }
  // No recorded scrcpy runs shows that every refusal came before anything was launched.
  EXPECT_TRUE(vantrel::testing::read_fake_runs(session_.scrcpy_runs()).empty());
}

TEST_F(MirroringCommandsTest, CancelEndsTheRunningSearchesAtOnceAndPairingNeedsAReadyRuntime) {
  // Cancelling marks the handles of searches started earlier; a search started after the cancel is
  // not marked.
  const auto running = rig_.flags.wireless_scan_cancel.start();
  EXPECT_EQ(rig_.call_inline("cancel_wireless_scan"), vantrel::testing::ok(nullptr));
  EXPECT_TRUE(running.cancelled());
  EXPECT_FALSE(rig_.flags.wireless_scan_cancel.start().cancelled()) << "a search started after it runs on";
  // The table's own configuration names no runtime directory with adb in it.
  auto pairing = rig_.call("pair_wireless", {{"request", {{"address", "10.0.0.2:4000"}, {"code", "123456"}}}});
  EXPECT_FALSE(pairing.ok);
  EXPECT_EQ(pairing.value["code"], "session.environmentNotReady");
  // The pairing code must not be echoed anywhere in the error value.
  EXPECT_EQ(pairing.value.dump().find("123456"), std::string::npos);
}

}  // namespace
}  // namespace vantrel::app::commands
