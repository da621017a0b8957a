/*
 * Tests the session listing, log and device-status commands, each expected to answer inline. The
 * fixture registers one ended session with two log lines, and the tests read, clear and append to
 * that log and look up an unknown id.
 */
#include "app/commands/session_log_commands.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/command_rig.hpp"

namespace vantrel::app::commands {
namespace {

using nlohmann::json;
using testing::CommandRig;
using testing::ok;
using testing::user_error;

class SessionLogCommands : public ::testing::Test {
 protected:
  SessionLogCommands() {
    session::SessionRecord record;
    // The id is derived from the same device, pid and start time stored below, as a real session's
    // would be.
    record.id = session::session_id_for("dev-1", 4321, 1'700'000'000'000);
    record.deviceId = "dev-1";
    record.alias = "Phone";
    record.pid = 4321;
    record.startedAt = 1'700'000'000'000;
    record.exit->record(0);  // ended, still listed with its output
    record.log->append("INFO: Renderer: opengl");
    record.log->append("INFO: Texture: 1080x2400");
    id_ = record.id;
    session::add_session(rig_.sessions, std::move(record));
  }
  testing::CommandAnswer call(const std::string& name, json args = json::object()) {
    auto answer = rig_.call_inline(name, std::move(args));
    // `call_inline` gives nothing when a command is not answered inline; the EXPECT flags that,
    // and `value_or` lets the test go on.
    EXPECT_TRUE(answer.has_value()) << name << " was not answered inline";
    return answer.value_or(testing::CommandAnswer{});
  }

  CommandRig rig_;
  std::string id_;
};

TEST_F(SessionLogCommands, ListAndReadAnEndedSessionsKeptOutput) {
  const auto listed = call("list_sessions");
  ASSERT_TRUE(listed.ok);
  ASSERT_EQ(listed.value.size(), 1u);
  EXPECT_EQ(listed.value[0]["id"], id_);
  EXPECT_EQ(listed.value[0]["running"], false);
  EXPECT_EQ(call("get_session_log", {{"sessionId", id_}}),
            ok("INFO: Renderer: opengl\nINFO: Texture: 1080x2400"));
}

TEST_F(SessionLogCommands, ClearEmptiesTheLogAndLaterLinesAreKept) {
  EXPECT_EQ(call("clear_session_log", {{"sessionId", id_}}), ok(nullptr));
  // Clearing empties the text but keeps the record, so lines appended later show up alone.
  EXPECT_EQ(call("get_session_log", {{"sessionId", id_}}), ok(""));
  session::find_session(rig_.sessions, id_)->log->append("INFO: later");
  EXPECT_EQ(call("get_session_log", {{"sessionId", id_}}), ok("INFO: later"));
}

TEST_F(SessionLogCommands, AnUnknownSessionIsNoRecordWithTheDetailOnlyWhenClearing) {
  // The id has a session id's shape but matches no record; get refuses without a detail, while
  // clear adds one.
  EXPECT_EQ(call("get_session_log", {{"sessionId", "dev-1#1@1"}}), user_error("session.noRecord"));
  EXPECT_EQ(call("clear_session_log", {{"sessionId", "dev-1#1@1"}}),
            user_error("session.noRecord", "该会话没有记录"));
  EXPECT_EQ(call("get_session_log", {{"sessionId", id_}}).ok, true) << "the known session is untouched";
}

TEST_F(SessionLogCommands, DeviceStatusIsAnsweredAtOnceAsTheStatusServiceComputesIt) {
  rig_.device_status.probed = true;
  rig_.device_status.statusSequence = 7;
  // The status fields are set directly on the rig, and the answer echoes them with the status
  // written in lowercase.
  rig_.device_status.statuses["dev-1"] = device::DeviceStatus::Connected;
  const auto answer = call("get_device_status");
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value["statusSequence"], 7);
  EXPECT_EQ(answer.value["statuses"]["dev-1"], "connected");
  EXPECT_TRUE(rig_.events.events().empty()) << "the read emits nothing";
}

}  // namespace
}  // namespace vantrel::app::commands
