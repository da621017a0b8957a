/*
 * Tests the session commands against a SessionStartRig, which supplies configured devices, the
 * online set, adb's device list, a work area, the session registry, device statuses and an event
 * sink. Connect commands turn per-device failures into outcomes and publish the session list once.
 * Disconnects stop sessions, return devices to Idle and publish a list that keeps ended sessions.
 * The last test starts fake sessions that ignore SIGTERM to check the order in which
 * disconnect_all stops them.
 */
#include "session/session_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include <fmt/format.h>

#include "config/logger.hpp"
#include "session/session_stop.hpp"
#include "support/eventually.hpp"
#include "support/fake_session.hpp"
#include "support/log_capture.hpp"
#include "support/session_start_rig.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::session {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using nlohmann::ordered_json;

config::Device usb(std::string id, std::string serial) {
  // The alias is "Phone " followed by the serial, which is what outcomes report as the device
  // name.
  return config::Device{std::move(id), "Phone " + serial, "usb", std::move(serial), "", 0, std::nullopt};
}

std::vector<std::string> event_names(const testing::RecordingEventSink& events) {
  std::vector<std::string> names;
  for (const auto& event : events.events()) names.push_back(event.name);
  return names;
}

class SessionCommandsTest : public ::testing::Test {
 protected:
  SessionCommandsTest() {
    testing::process_log_dir();
    rig_.set_devices({usb("dev-a", "A1"), usb("dev-b", "B1"), usb("dev-off", "OFF")});
    // dev-off is configured but neither online nor in adb's device list, so connecting it fails as
    // offline.
    rig_.set_online({"A1", "B1"});
    rig_.answer_devices({"A1\tdevice\nB1\tdevice\n"});
  }

  testing::SessionStartRig rig_;
};

TEST_F(SessionCommandsTest, ConnectAllTurnsEveryFailureIntoAnOutcomeAndPublishesOnce) {
  // Outcomes keep the request order. An unknown device has an empty alias, an offline one keeps
  // its alias, and only dev-a starts.
  auto result = connect_all(rig_.context(), {{"dev-missing", {}}, {"dev-off", {}}, {"dev-a", {"--no-audio"}}});
  ASSERT_EQ(result.outcomes.size(), 3u);
  EXPECT_EQ(result.outcomes[0], (ConnectOutcome{"dev-missing", "", false,
                                                config::make_user_error("session.deviceNotFound"), std::nullopt}));
  EXPECT_EQ(result.outcomes[1], (ConnectOutcome{"dev-off", "Phone OFF", false,
                                                config::make_user_error("session.deviceOffline"), std::nullopt}));
  EXPECT_EQ(result.outcomes[2], (ConnectOutcome{"dev-a", "Phone A1", true, std::nullopt, std::nullopt}));
  EXPECT_FALSE(result.degraded);
  EXPECT_FALSE(result.warning.has_value());
  ASSERT_EQ(result.sessions.size(), 1u);
  EXPECT_EQ(result.sessions[0].deviceId, "dev-a");

  // The successful start emits its statuses (the closing emit sends only a change); the list goes once.
  const auto changed = rig_.events.events_named("session-changed");
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].payload, ordered_json(result.sessions));
  EXPECT_EQ(event_names(rig_.events), (std::vector<std::string>{"device-status", "session-changed"}));
  EXPECT_EQ(device::lookup_device_status(rig_.statuses, "dev-a"), device::DeviceStatus::Connected);
  // In the JSON answer an absent warning is written as null, both per outcome and at the top
  // level.
  const ordered_json answer = result;
  EXPECT_EQ(answer["outcomes"][0].dump(),
            R"({"deviceId":"dev-missing","alias":"","ok":false,"error":{"code":"session.deviceNotFound"},"warning":null})");
  EXPECT_EQ(answer["warning"], nullptr);
}

TEST_F(SessionCommandsTest, ConnectAllOfNothingStillPublishesAndAFullGridIsDegraded) {
  // Even an empty request sends one session-changed event.
  auto empty = connect_all(rig_.context(), {});
  EXPECT_TRUE(empty.outcomes.empty());
  EXPECT_EQ(rig_.events.events_named("session-changed").size(), 1u);

  // A work area that holds one 480 x 900 window: the second start reuses slot 0.
  rig_.work_area.set_work_area(state::MonitorArea{0, 0, 600, 1000});
  auto result = connect_all(rig_.context(), {{"dev-a", {}}, {"dev-b", {}}});
  ASSERT_EQ(result.outcomes.size(), 2u);
  EXPECT_TRUE(result.outcomes[1].ok);
  // A full grid marks the result degraded and adds the windowArrangementDegraded message, while
  // both starts still succeed.
  EXPECT_TRUE(result.degraded);
  EXPECT_EQ(result.warning, config::make_user_message("session.windowArrangementDegraded"));
}

TEST_F(SessionCommandsTest, ConnectDeviceAnswersItsErrorsWithoutEvents) {
  // Errors come back as the call's error rather than as an outcome, and they send no events.
  EXPECT_EQ(connect_device(rig_.context(), {"dev-missing", {}}).error().code, "session.deviceNotFound");
  auto first = connect_device(rig_.context(), {"dev-a", {}});
  ASSERT_TRUE(first.has_value());
  ASSERT_EQ(first->outcomes.size(), 1u);
  EXPECT_TRUE(first->outcomes[0].ok);
  EXPECT_EQ(event_names(rig_.events), (std::vector<std::string>{"device-status", "session-changed"}));
  rig_.events.clear_events();
  // A second connect to a device with a running session is session.alreadyRunning and also sends
  // nothing.
  EXPECT_EQ(connect_device(rig_.context(), {"dev-a", {}}).error().code, "session.alreadyRunning");
  EXPECT_TRUE(rig_.events.events().empty());
}

TEST_F(SessionCommandsTest, DisconnectsStopSessionsAndPublishTheList) {
  ASSERT_TRUE(connect_all(rig_.context(), {{"dev-a", {}}, {"dev-b", {}}}).outcomes[1].ok);
  rig_.events.clear_events();

  // A device without a session is session.noSession, and nothing is published.
  EXPECT_EQ(disconnect_device(rig_.sessions, rig_.statuses, "dev-off").error().code, "session.noSession");
  EXPECT_TRUE(rig_.events.events().empty());

  auto after_a = disconnect_device(rig_.sessions, rig_.statuses, "dev-a");
  ASSERT_TRUE(after_a.has_value());
  EXPECT_EQ(running_session_device_ids(rig_.sessions), std::set<std::string>{"dev-b"});
  EXPECT_EQ(rig_.events.events_named("session-changed").size(), 1u);
  EXPECT_EQ(device::lookup_device_status(rig_.statuses, "dev-a"), device::DeviceStatus::Idle);

  const auto ended = *std::ranges::find(*after_a, std::string("dev-a"), &SessionInfo::deviceId);
  // The ended session's id is now also session.noSession, since only running sessions can be
  // disconnected.
  EXPECT_EQ(disconnect_session(rig_.sessions, rig_.statuses, ended.id).error().code, "session.noSession");
  EXPECT_EQ(disconnect_session(rig_.sessions, rig_.statuses, "nope").error().code, "session.noSession");

  auto all = disconnect_all(rig_.sessions, rig_.statuses);
  // The returned list has both sessions: dev-a already ended and dev-b just stopped.
  EXPECT_EQ(all.size(), 2u);
  EXPECT_TRUE(running_session_device_ids(rig_.sessions).empty());
  EXPECT_EQ(rig_.events.events_named("session-changed").size(), 2u);

  // Nothing running: disconnect_all still publishes the list, ended sessions included.
  EXPECT_EQ(disconnect_all(rig_.sessions, rig_.statuses).size(), 2u);
  EXPECT_EQ(rig_.events.events_named("session-changed").size(), 3u);
}

TEST_F(SessionCommandsTest, DisconnectSessionStopsThatSessionOnly) {
  ASSERT_TRUE(connect_all(rig_.context(), {{"dev-a", {}}, {"dev-b", {}}}).outcomes[1].ok);
  const auto b = *find_running_session(rig_.sessions, "dev-b");
  auto list = disconnect_session(rig_.sessions, rig_.statuses, b.id);
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(running_session_device_ids(rig_.sessions), std::set<std::string>{"dev-a"});
  // The stopped session stays in the returned list, marked not running.
  const auto stopped = *std::ranges::find(*list, b.id, &SessionInfo::id);
  EXPECT_FALSE(stopped.running);
}

// Three sessions that ignore the polite stop: every one is asked before any is killed, so disconnect_all
// costs one grace, not three, and each still gets its exit recorded.
TEST_F(SessionCommandsTest, DisconnectAllAsksEverySessionBeforeKillingAny) {
  testing::TempDir dir;
  std::vector<SessionRecord> stubborn;
  for (int i = 1; i <= 3; ++i) {
    testing::FakeSessionOptions options;
    options.device_id = fmt::format("dev-{}", i);
    options.started_at = static_cast<std::uint64_t>(i) * 1000;
    // Each fake prints "ready", never exits on its own, and writes a note when it gets SIGTERM.
    options.behaviour = {{"stdout", {"ready"}}, {"stayMs", -1}, {"onTerm", "note"}};
    stubborn.push_back(testing::start_fake_session(dir.path(), options));
    add_session(rig_.sessions, stubborn.back());
  }
  const auto logged = [](const SessionRecord& record, std::string_view line) {
    return testing::eventually([&] { return std::ranges::count(record.log->lines(), line) > 0; }, 20s);
  };
  // Waiting for "ready" makes sure all three are running before any stop is sent.
  for (const SessionRecord& record : stubborn) ASSERT_TRUE(logged(record, "ready"));

  const testing::LogCapture capture;
  // Counts log lines reporting that a stop turned into a forced kill.
  const auto kills = [&] {
    return std::ranges::count_if(capture.lines(), [](const std::string& line) {
      return line.find("改为强制终止") != std::string::npos;
    });
  };
  std::vector<SessionInfo> listed;
  // disconnect_all runs on its own thread, so the test can see every session logging SIGTERM
  // before the first kill is logged.
  std::jthread disconnecting([&] { listed = disconnect_all(rig_.sessions, rig_.statuses); });
  for (const SessionRecord& record : stubborn) ASSERT_TRUE(logged(record, "SIGTERM"));
  EXPECT_EQ(kills(), 0) << "a session was killed before the last one was asked to stop";
  disconnecting.join();

  // All three were killed after the grace period, and each received SIGTERM exactly once.
  EXPECT_EQ(kills(), 3);
  for (const SessionRecord& record : stubborn) {
    EXPECT_EQ(record.exit->code(), 1);  // as a killed session is collected
    EXPECT_EQ(std::ranges::count(record.log->lines(), "SIGTERM"), 1);
  }
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_TRUE(std::ranges::none_of(listed, &SessionInfo::running));
  // The whole disconnect sends a single session-changed event.
  EXPECT_EQ(rig_.events.events_named("session-changed").size(), 1u);
}

}  // namespace
}  // namespace vantrel::session
