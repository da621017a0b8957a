/*
 * Checks that a session whose scrcpy exits by itself is reaped through the device tracker's loop.
 * A fake adb server lists the configured device, and the status sources count running devices from
 * the same registry. The tracker's reap hook calls reap_exited_sessions, so the recorded events
 * must come in this order: device-status connected, session-changed with the exit code, then
 * device-status idle.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "device/device_tracker.hpp"
#include "session/session_stop.hpp"
#include "support/fake_adb_server.hpp"
#include "support/fake_session.hpp"
#include "support/fake_shell.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::session {
namespace {

using namespace std::chrono_literals;
using testing::FakeAdbServer;
using testing::FakeAdbStep;

// The tracking loop wired to the session registry as the program wires it: a session whose scrcpy ends
// by itself is noticed on the loop's next tick.
TEST(SessionExitTracking, ASessionEndingOnItsOwnIsReapedWithSessionChangedThenTheStatuses) {
  testing::TempDir dir;
  FakeAdbServer server;
  server.on("host:version", {FakeAdbStep::send(FakeAdbServer::okay("0029"))});
  // The server answers OKAY, sends one frame listing R58M as a device, then holds; the connection
  // stays open, so the device is never reported gone.
  server.on("host:track-devices", {FakeAdbStep::send("OKAY"), FakeAdbStep::send(FakeAdbServer::frame("R58M\tdevice\n")),
                                   FakeAdbStep::hold()});

  config::AppConfig settings = config::default_config();
  settings.devices = {{"dev-1", "Pixel 7", "usb", "R58M", "", 0, {}}};
  state::Guarded<config::AppConfig> config(settings);
  device::TrackerSlot tracker_state;
  state::Guarded<device::StatusCache> cache;
  testing::RecordingEventSink events;
  SessionRegistry registry;
  device::DeviceStatusSources sources{config, tracker_state, cache,
                                      [&] { return running_session_device_ids(registry); }, events};

  testing::FakeSessionOptions options;
  // The fake scrcpy lives 1500 ms before exiting with code 0, long enough for the connected status
  // to go out first.
  options.behaviour = {{"stayMs", 1500}, {"exitCode", 0}};
  const SessionRecord record = testing::start_fake_session(dir.path(), options);
  add_session(registry, record);

  device::DeviceTrackerLinks links{.statuses = sources, .timings = device::TrackerTimings{}};
  links.access.env = testing::adb_server_env(server.port());
  // The status callback runs after the reap, which is why the idle device-status comes after
  // session-changed.
  links.reap_ended_sessions = [&] {
    reap_exited_sessions(registry, events, [&] { device::emit_device_status(sources); });
  };
  device::DeviceTracker tracker(std::move(links), {});

  const auto connected = events.wait_for_event("device-status", 5s);
  ASSERT_TRUE(connected);
  EXPECT_EQ(connected->payload["statuses"]["dev-1"], "connected");

  const auto ended = record.child->wait_exit(10s);
  ASSERT_TRUE(ended.has_value() && ended->has_value());
  // About one tick (500 ms); the wait's limit only catches a loop that stopped reaping.
  const auto changed = events.wait_for_event("session-changed", 30s);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->payload[0]["running"], false);
  EXPECT_EQ(changed->payload[0]["exitCode"], 0);
  EXPECT_EQ(record.log->lines().back(), "[会话结束] scrcpy 已退出，退出码 0");

  const auto idle = events.wait_for_event("device-status", 5s, 2);
  ASSERT_TRUE(idle);
  EXPECT_EQ(idle->payload["statuses"]["dev-1"], "idle");
  const auto all = events.events();
  // Index 0 is the connected status, so the reap's two events must follow it in this order.
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(all[1].name, "session-changed");
  EXPECT_EQ(all[2].name, "device-status");
  // Stopped while the registry, sources and sink that its hooks reach by reference are still in
  // scope.
  tracker.stop();
}

}  // namespace
}  // namespace vantrel::session
