/*
 * Runs a connect and a disconnect against a real adb server holding a fake device. The rig's
 * runtime adb is swapped for one aimed at that server, and its scrcpy for a recording fake that
 * keeps running until it is terminated. connect_device must set the status to Connected and launch
 * scrcpy with the serial and the given arguments. disconnect_device must end that scrcpy, return
 * the status to Idle and leave both statuses in the emitted events.
 */
#include <gtest/gtest.h>

#include "config/logger.hpp"
#include "device/tracker_state.hpp"
#include "session/session_commands.hpp"
#include "support/real_adb_server.hpp"
#include "support/session_start_rig.hpp"

namespace vantrel::session {
namespace {

using nlohmann::json;

// Debian's adb server with the project's fake device; the program's environment names that server, and
// the runtime's adb is Debian's adb pointed at it, its scrcpy the fake recording its runs.
TEST(SessionRealAdb, AConfiguredDeviceIsConnectedShowsConnectedIsDisconnectedAndShowsIdle) {
  // Static, so the directory outlives the test and stays in place for the logger set up with it.
  static const testing::TempDir logs;
  config::init_logger(logs.path(), std::nullopt);
  testing::TempDir home;
  testing::RealAdbServer server(home / "adb-home");
  testing::FakeAdbDevice phone;
  ASSERT_TRUE(server.connect_device(phone.serial()).has_value());

  testing::SessionStartRig rig(
      platform::Environment::Variables{{"ANDROID_ADB_SERVER_PORT", std::to_string(server.port())}});
  std::filesystem::remove(rig.runtime_dir() / "adb");
  std::filesystem::remove(rig.runtime_dir() / "scrcpy");
  server.make_runtime_dir(rig.runtime_dir());
  // The scrcpy put in by make_runtime_dir is removed again so set_scrcpy can install the recording
  // fake.
  std::filesystem::remove(rig.runtime_dir() / "scrcpy");
  // The fake stays running until it is sent a termination signal and then exits, so only the
  // disconnect ends it.
  rig.set_scrcpy(json{{"stayMs", -1}, {"onTerm", "obey"}});

  const std::string serial = phone.serial();
  const auto colon = serial.rfind(':');
  config::Device device{"dev-phone", "Fake phone", "wifi", "", serial.substr(0, colon),
                        static_cast<std::uint16_t>(std::stoi(serial.substr(colon + 1))), std::nullopt};
  rig.set_devices({device});
  // Statuses are read from the refreshed transports, so the device must be known before Idle is
  // checked.
  device::refresh_transports(rig.wireless().adb, rig.tracker);
  ASSERT_EQ(device::lookup_device_status(rig.statuses, device.id), device::DeviceStatus::Idle);

  auto connected = connect_device(rig.context(), {device.id, {"--no-audio", "--max-size=800"}});
  ASSERT_TRUE(connected.has_value()) << connected.error().code << " " << connected.error().detail.value_or("");
  ASSERT_TRUE(connected->outcomes[0].ok);
  EXPECT_EQ(device::lookup_device_status(rig.statuses, device.id), device::DeviceStatus::Connected);

  auto runs = testing::wait_for_fake_runs(rig.scrcpy_runs(), 1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["argv"][0], "-s");
  EXPECT_EQ(runs[0]["argv"][1], serial);
  EXPECT_EQ(runs[0]["argv"][2], "--no-audio");
  EXPECT_EQ(runs[0]["argv"][3], "--max-size=800");
  EXPECT_EQ(runs[0]["env"]["ANDROID_ADB_SERVER_PORT"], std::to_string(server.port()));
  EXPECT_EQ(runs[0]["env"]["ADB"], (rig.runtime_dir() / "adb").string());

  auto after = disconnect_device(rig.sessions, rig.statuses, device.id);
  ASSERT_TRUE(after.has_value()) << after.error().code;
  ASSERT_EQ(after->size(), 1u);
  EXPECT_FALSE((*after)[0].running);
  EXPECT_EQ(device::lookup_device_status(rig.statuses, device.id), device::DeviceStatus::Idle);

  // The interface saw both: the last status event says idle again.
  const auto statuses = rig.events.events_named("device-status");
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_NE(statuses[statuses.size() - 2].payload.dump().find("connected"), std::string::npos);
  EXPECT_NE(statuses.back().payload.dump().find("idle"), std::string::npos);
}

}  // namespace
}  // namespace vantrel::session
