/*
 * Runs the device tracking loop against a fake adb server and checks what the links from
 * device_tracking_links do with its reports. The server answers the version query, sends one
 * device line on the tracking request and then holds the connection open. The app state starts
 * with one saved device, dev-1, and a fake session for it. The test waits in order for a
 * device-status event, the serial saved to the configuration file, a session-changed event and a
 * later idle status. Last, it checks install_registered before and after an install job is put
 * into the state.
 */
#include "app/live_devices.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "config/config_file.hpp"
#include "support/fake_adb_server.hpp"
#include "support/fake_session.hpp"
#include "support/fake_shell.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::app {
namespace {

using namespace std::chrono_literals;
using testing::FakeAdbServer;
using testing::FakeAdbStep;

// The tracking loop as the set-up builds it, over a shared state of its own.
TEST(LiveDevicesTest, TheLoopWritesRepairsToTheProgramsFileReapsSessionsAndWaitsForInstalls) {
  testing::TempDir dir;
  FakeAdbServer server;
  server.on("host:version", {FakeAdbStep::send(FakeAdbServer::okay("0029"))});
  server.on("host:track-devices", {FakeAdbStep::send("OKAY"), FakeAdbStep::send(FakeAdbServer::frame("R58M\tdevice\n")),
                                   FakeAdbStep::hold()});
  // The data directory points into the temporary directory and the adb port points to the fake
  // server, so the location, the file path and the loop all use them.
  const platform::AppLocation location = platform::app_location_from(platform::Environment(
      {{"XDG_DATA_HOME", dir.path().string()}, {"ANDROID_ADB_SERVER_PORT", std::to_string(server.port())}}));

  config::AppConfig settings = config::default_config();
  settings.devices = {{"dev-1", "Pixel 7", "usb", "", "", 0, {}}};
  // The path getter is built from the same location, so the saved file ends up under dir, where
  // the test reads it.
  AppState state(settings, config::KnownConfigFile{}, [&location] { return config::config_file_path(location); });
  testing::RecordingEventSink events;

  // The session's behaviour gives stayMs as 300, and the test later expects the session to end by
  // itself and be reaped.
  const session::SessionRecord record =
      testing::start_fake_session(dir / "programs", {.device_id = "dev-1", .behaviour = {{"stayMs", 300}}});
  session::add_session(state.sessions, record);
  device::DeviceTracker tracker(device_tracking_links(state, location, events), {});

  // The unclaimed serial is saved into the program's configuration file.
  const auto first = events.wait_for_event("device-status", 5s);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->payload["statuses"]["dev-1"], "connected");
  const auto saved = config::read_config_file(dir / "Vantrel2" / "config.json");
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(saved->devices[0].serial, "R58M");

  // The session ends by itself: reaped, then the device is idle.
  const auto changed = events.wait_for_event("session-changed", 5s);
  ASSERT_TRUE(changed);
  // An exit code of 0 is expected, since the session ended on its own and was not stopped.
  EXPECT_EQ(changed->payload[0]["exitCode"], 0);
  const auto idle = events.wait_for_event("device-status", 5s, 2);
  ASSERT_TRUE(idle);
  EXPECT_EQ(idle->payload["statuses"]["dev-1"], "idle");

  // Only putting a job into install_job makes install_registered true.
  EXPECT_FALSE(install_registered(state));
  state.install_job.put(std::make_shared<download::InstallJob>());
  EXPECT_TRUE(install_registered(state));
  // Stops the tracking loop explicitly while the server, the state and the event sink it uses are
  // still alive.
  tracker.stop();
}

}  // namespace
}  // namespace vantrel::app
