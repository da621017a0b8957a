#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "device/device_tracker.hpp"
#include "support/fake_shell.hpp"
#include "support/real_adb_server.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::device {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::size_t count_idle(const std::vector<testing::EmittedEvent>& events) {
  return static_cast<std::size_t>(std::ranges::count_if(
      events, [](const testing::EmittedEvent& event) { return event.payload["statuses"]["tablet"] == "idle"; }));
}

// Waits for a "device-status" event that satisfies the condition; the events seen so far are kept.
bool wait_for_status(testing::RecordingEventSink& events,
                     const std::function<bool(const nlohmann::ordered_json&)>& wanted, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    for (const auto& event : events.events_named("device-status")) {
      if (wanted(event.payload)) return true;
    }
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// The loop against Debian's adb server with the project's fake device: the device arrives, the server
// is killed and comes back.
TEST(DeviceTrackerRealAdb, FollowsTheServerThroughADeviceArrivalAKillAndARestart) {
  testing::TempDir dir;
  testing::RealAdbServer server(dir / "home");
  testing::FakeAdbDevice device;

  config::AppConfig settings = config::default_config();
  settings.devices = {{"tablet", "Tablet", "wifi", "", "127.0.0.1", device.port(), {}}};
  state::Guarded<config::AppConfig> config(settings);
  TrackerSlot tracker_state;
  state::Guarded<StatusCache> cache;
  testing::RecordingEventSink events;
  DeviceStatusSources sources{config, tracker_state, cache, {}, events};

  // Every connection attempt that finds no server asks for the runtime directory (to start one); this
  // test's loop has none, so it never starts the server itself and the asks count the attempts.
  std::atomic<int> attempts{0};
  DeviceTrackerLinks links{.statuses = sources, .timings = TrackerTimings{}};
  links.access.env = server.env();
  links.access.runtime_dir = [&]() -> std::expected<std::filesystem::path, std::string> {
    ++attempts;
    return std::unexpected(std::string("运行环境不可用"));
  };
  DeviceTracker tracker(std::move(links), {});

  ASSERT_TRUE(wait_for_status(events, [](const auto& p) { return p["probed"] == true; }, 10s));
  EXPECT_EQ(events.events_named("device-status").back().payload["statuses"]["tablet"], "offline");

  // The device arrives: one event turns it idle.
  ASSERT_TRUE(server.connect_device(device.serial()).has_value());
  ASSERT_TRUE(wait_for_status(events, [](const auto& p) { return p["statuses"]["tablet"] == "idle"; }, 10s));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(count_idle(events.events_named("device-status")), 1u);

  // The server goes away: the failure is reported once and the reconnects slow down (1 s, 2 s, 5 s, ...).
  ASSERT_TRUE(server.adb({"kill-server"}).has_value());
  ASSERT_TRUE(wait_for_status(events, [](const auto& p) { return p["stale"] == true; }, 10s));
  // Taken before the count, so that both attempts counted after it lie after this moment too.
  const auto kill_seen = Clock::now();
  const int attempts_at_kill = attempts.load();
  // Two more attempts come with a pause of at least a second between them, however slow the machine.
  const auto deadline = kill_seen + 30s;
  while (attempts.load() < attempts_at_kill + 2 && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
  ASSERT_GE(attempts.load(), attempts_at_kill + 2) << "the loop gave up on the server";
  EXPECT_GE(Clock::now() - kill_seen, 1s) << "no busy loop while the server is away";

  // It comes back: the loop follows it again and sees the device once it is connected anew.
  events.clear_events();
  ASSERT_TRUE(server.adb({"start-server"}).has_value());
  ASSERT_TRUE(wait_for_status(events, [](const auto& p) { return p["error"] == nullptr; }, 40s));
  ASSERT_TRUE(server.connect_device(device.serial()).has_value());
  ASSERT_TRUE(wait_for_status(events, [](const auto& p) { return p["statuses"]["tablet"] == "idle"; }, 10s));
  tracker.stop();
}

}  // namespace
}  // namespace vantrel::device
