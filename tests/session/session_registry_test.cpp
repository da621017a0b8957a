/*
 * Tests the session registry's free functions on sessions built without a process by
 * session_without_process. Such a session's pid equals the given start time, and it counts as
 * ended when an exit code is passed. Covered are the newest-first snapshot and its JSON key order,
 * and the pruning of ended entries when a session is added. Also covered are running device ids,
 * log reading and clearing by exact id, removal of a device's sessions, and the session-changed
 * payload.
 */
#include "session/session_registry.hpp"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "support/fake_session.hpp"
#include "support/fake_shell.hpp"

namespace vantrel::session {
namespace {

using testing::session_without_process;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Start times in snapshot order, used to check both which entries survive and the order they are
// listed in.
std::vector<std::uint64_t> start_times(SessionRegistry& registry) {
  std::vector<std::uint64_t> times;
  for (const SessionInfo& info : snapshot_session_infos(registry)) times.push_back(info.startedAt);
  return times;
}

TEST(SessionRegistryTest, InfosListTheMostRecentlyStartedFirstWithEveryKeyInOrder) {
  SessionRegistry registry;
  SessionRecord placed = session_without_process("dev-a", 1000);
  placed.alias = "Pixel 7";
  placed.connectionId = "R58M";
  placed.command = "scrcpy -s R58M --window-x=24 --window-y=55";
  placed.slot = 0;
  placed.windowX = 24;
  placed.windowY = 55;
  placed.arranged = true;
  placed.log->append("[会话启动] pid=1000");
  add_session(registry, placed);
  SessionRecord unplaced = session_without_process("dev-b", 2000, 2);
  unplaced.arrangeSkip = ArrangeSkip::Platform;
  add_session(registry, unplaced);

  const auto infos = snapshot_session_infos(registry);
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].startedAt, 2000u);
  // Built from the oldest start, this is infos[1]. The id is device#pid@startedAt, unset slot and
  // window fields become null, and logLines counts the one appended line.
  EXPECT_EQ(nlohmann::ordered_json(infos[1]).dump(),
            R"({"id":"dev-a#1000@1000","deviceId":"dev-a","alias":"Pixel 7","connectionId":"R58M","pid":1000,)"
            R"("startedAt":1000,"command":"scrcpy -s R58M --window-x=24 --window-y=55","arranged":true,)"
            R"("arrangeSkip":null,"slot":0,"windowX":24,"windowY":55,"slotReused":false,"running":true,)"
            R"("exitCode":null,"logLines":1})");
  // An exit code makes the entry not running, and the Platform skip serialises as "platform".
  EXPECT_EQ(nlohmann::ordered_json(infos[0]).dump(),
            R"({"id":"dev-b#2000@2000","deviceId":"dev-b","alias":"Phone","connectionId":"","pid":2000,)"
            R"("startedAt":2000,"command":"","arranged":false,"arrangeSkip":"platform","slot":null,)"
            R"("windowX":null,"windowY":null,"slotReused":false,"running":false,"exitCode":2,"logLines":0})");
}

TEST(SessionRegistryTest, AddingASessionPrunesTheOldestEndedBeyondTwentyAndNeverARunningOne) {
  SessionRegistry registry;
  // Running sessions older than every ended one, and more of them than the bound.
  for (std::uint64_t t = 1; t <= 25; ++t) add_session(registry, session_without_process("running", t));
  // Adding the 21st ended entry prunes nothing, because pruning counts the ended entries already
  // present, before the new one joins.
  for (std::uint64_t t = 100; t < 121; ++t) add_session(registry, session_without_process("ended", t, 0));
  // 21 ended sessions are listed until the next start.
  EXPECT_EQ(snapshot_session_infos(registry).size(), 46u);

  // This add sees 21 ended entries and drops the oldest one, t=100, leaving 25 running + 20 ended
  // + 1 new = 46.
  add_session(registry, session_without_process("new", 500));
  const auto times = start_times(registry);
  EXPECT_EQ(times.size(), 46u);
  EXPECT_EQ(std::ranges::count(times, 100u), 0) << "the oldest ended session goes";
  for (std::uint64_t t = 1; t <= 25; ++t) EXPECT_EQ(std::ranges::count(times, t), 1) << t;
  EXPECT_EQ(std::ranges::count(times, 500u), 1);

  // Twenty ended sessions are kept as they are.
  add_session(registry, session_without_process("newer", 600));
  // Twenty ended entries are within the bound, so the count just grows by one to 47.
  EXPECT_EQ(start_times(registry).size(), 47u);
}

TEST(SessionRegistryTest, RunningDevicesCountEachDeviceOnce) {
  SessionRegistry registry;
  add_session(registry, session_without_process("dev-a", 1000));
  add_session(registry, session_without_process("dev-a", 2000));
  add_session(registry, session_without_process("dev-b", 3000, 0));
  // The two running dev-a sessions give one id, while dev-b has ended and is not listed.
  EXPECT_THAT(running_session_device_ids(registry), ElementsAre("dev-a"));
  EXPECT_EQ(running_session_device_count(registry), 1u);
}

TEST(SessionRegistryTest, LogsAreReadAndClearedByExactSessionId) {
  SessionRegistry registry;
  SessionRecord record = session_without_process("dev-a", 1000, 0);
  record.log->append("one");
  record.log->append("two");
  add_session(registry, record);

  EXPECT_EQ(session_log_text(registry, record.id), "one\ntwo");
  EXPECT_EQ(session_log_text(registry, "dev-a"), std::nullopt);
  // Ids must match exactly: the bare device id and an id with a trailing space both miss.
  EXPECT_FALSE(clear_session_log(registry, record.id + " "));
  EXPECT_TRUE(clear_session_log(registry, record.id));
  // A cleared log reads as an empty string, not as an absent session.
  EXPECT_EQ(session_log_text(registry, record.id), "");
  // A cleared log still takes new lines; the session itself is untouched.
  record.log->append("three");
  EXPECT_EQ(session_log_text(registry, record.id), "three");
  EXPECT_EQ(snapshot_session_infos(registry).at(0).exitCode, 0);
}

// A deleted device's ended sessions go; a running one stays listed, so its end is still recorded.
TEST(SessionRegistryTest, RemovingADeviceTakesItsEndedEntriesAndNeverARunningOne) {
  SessionRegistry registry;
  add_session(registry, session_without_process("dev-a", 1000, 0));
  add_session(registry, session_without_process("dev-a", 1500, 2));
  add_session(registry, session_without_process("dev-a", 2000));
  add_session(registry, session_without_process("dev-b", 3000));
  // Only the two ended dev-a entries are removed; the running dev-a one stays, listed after the
  // newer dev-b.
  EXPECT_EQ(remove_device_sessions(registry, "dev-a"), 2u);
  EXPECT_THAT(start_times(registry), ElementsAre(3000u, 2000u));
}

TEST(SessionRegistryTest, SessionChangedCarriesTheListAsAnArray) {
  testing::RecordingEventSink events;
  SessionRegistry registry;
  emit_session_changed(events, snapshot_session_infos(registry));
  add_session(registry, session_without_process("dev-a", 1000));
  emit_session_changed(events, snapshot_session_infos(registry));
  const auto sent = events.events_named("session-changed");
  ASSERT_EQ(sent.size(), 2u);
  // An empty registry still sends an empty array, not null.
  EXPECT_EQ(sent[0].payload, nlohmann::ordered_json::array());
  ASSERT_EQ(sent[1].payload.size(), 1u);
  EXPECT_EQ(sent[1].payload[0]["deviceId"], "dev-a");
}

}  // namespace
}  // namespace vantrel::session
