/*
 * Tests how per-device statuses are computed, how the status sequence advances, and the JSON shape
 * of the status payload and the device-list snapshot. Statuses come from running sessions first
 * and then from the adb online set, matched by trimmed connection id. Payloads are compared by
 * content apart from their sequence number.
 */
#include "device/device_statuses.hpp"

#include <gtest/gtest.h>

#include "config/config_json.hpp"

namespace vantrel::device {
namespace {

// Fields in positional order: id, alias, kind, serial, ip, port, and an empty last member.
config::Device usb(std::string id, std::string serial) {
  return {std::move(id), "Phone", "usb", std::move(serial), "", 0, {}};
}
config::Device wifi(std::string id, std::string ip, std::uint16_t port) {
  return {std::move(id), "Tablet", "wifi", "", std::move(ip), port, {}};
}

// A running session gives Connected whatever adb lists. Otherwise a USB device is Idle when its
// trimmed serial is online, and a wifi device when trimmed ip, a colon and the port is online;
// everything else is Offline. The expected map has only configured ids, so a running id with no
// device adds nothing.
TEST(DeviceStatusesTest, StatusComesFromSessionsThenTheOnlineSerials) {
  const std::vector<config::Device> devices = {
      usb("running-offline", "R1"),   // a session runs: connected whatever adb says
      usb("idle", " R2 "),            // connection id trimmed
      usb("no-serial", ""),           // never idle
      usb("not-listed", "R9"),
      wifi("wifi-idle", " 192.168.1.5 ", 5555),
      wifi("wifi-other-port", "192.168.1.5", 5556),
  };
  // "R1-unrelated" shows that matching is exact, not by prefix.
  const std::set<std::string> online = {"R2", "192.168.1.5:5555", "R1-unrelated"};
  const std::set<std::string> running = {"running-offline", "someone-deleted"};

  const auto statuses = compute_device_statuses(devices, online, running);
  const std::map<std::string, DeviceStatus> expected = {
      {"running-offline", DeviceStatus::Connected}, {"idle", DeviceStatus::Idle},
      {"no-serial", DeviceStatus::Offline},         {"not-listed", DeviceStatus::Offline},
      {"wifi-idle", DeviceStatus::Idle},            {"wifi-other-port", DeviceStatus::Offline},
  };
  EXPECT_EQ(statuses, expected);

  // Before any list every device without a session is offline, even with an empty connection id.
  const auto unprobed = compute_device_statuses(devices, std::nullopt, running);
  EXPECT_EQ(unprobed.at("idle"), DeviceStatus::Offline);
  EXPECT_EQ(unprobed.at("running-offline"), DeviceStatus::Connected);
  // An empty online set lists nothing, and an empty connection id never matches.
  EXPECT_EQ(compute_device_statuses(devices, std::set<std::string>{""}, {}).at("no-serial"), DeviceStatus::Offline);
}

// The sequence rises by one and saturates at 2^53 - 1, the largest integer a double holds exactly.
// Larger inputs, even the uint64 maximum, clamp down instead of wrapping.
TEST(DeviceStatusesTest, SequencesStopBelowTwoToTheFiftyThird) {
  EXPECT_EQ(next_status_sequence(0), 1u);
  EXPECT_EQ(next_status_sequence(41), 42u);
  EXPECT_EQ(kMaxStatusSequence, 9007199254740991u);
  EXPECT_EQ(next_status_sequence(kMaxStatusSequence - 1), kMaxStatusSequence);
  EXPECT_EQ(next_status_sequence(kMaxStatusSequence), kMaxStatusSequence);
  EXPECT_EQ(next_status_sequence(std::numeric_limits<std::uint64_t>::max()), kMaxStatusSequence);
}

// ordered_json keeps insertion order, so comparing dumps also checks the member order: statuses,
// stale, probed, error, devices, deviceList, statusSequence. A device's serial is written as
// "connectionId", and a reset error becomes null. The snapshot holds just devices and deviceList.
TEST(DeviceStatusesTest, PayloadAndSnapshotCarryTheirMembersInOrder) {
  DeviceStatusPayload payload;
  payload.devices = {usb("dev-1", "R58M")};
  payload.deviceList.manualOrder = {"dev-1"};
  payload.deviceList.revision = 7;
  payload.statuses = {{"dev-1", DeviceStatus::Idle}};
  payload.stale = true;
  payload.probed = true;
  payload.error = config::user_error_with_detail(config::make_user_error("device.statusProbeFailed"), "refused");
  payload.statusSequence = 3;

  const std::string device_json = nlohmann::ordered_json(payload.devices[0]).dump();
  const std::string list_json = nlohmann::ordered_json(payload.deviceList).dump();
  EXPECT_EQ(nlohmann::ordered_json(payload).dump(),
            R"({"statuses":{"dev-1":"idle"},"stale":true,"probed":true,)"
            R"("error":{"code":"device.statusProbeFailed","detail":"refused"},"devices":[)" +
                device_json + R"(],"deviceList":)" + list_json + R"(,"statusSequence":3})");
  EXPECT_NE(device_json.find(R"("connectionId":"R58M")"), std::string::npos);

  payload.error.reset();
  EXPECT_EQ(nlohmann::ordered_json(payload)["error"], nullptr);

  config::AppConfig settings = config::default_config();
  settings.devices = payload.devices;
  settings.deviceList = payload.deviceList;
  EXPECT_EQ(nlohmann::ordered_json(device_list_snapshot(settings)).dump(),
            R"({"devices":[)" + device_json + R"(],"deviceList":)" + list_json + "}");
}

// Every member except statusSequence counts: the list revision, a device field and the error each
// make the contents differ.
TEST(DeviceStatusesTest, ContentComparisonIgnoresOnlyTheSequence) {
  DeviceStatusPayload a;
  a.devices = {usb("dev-1", "R58M")};
  a.statusSequence = 1;
  DeviceStatusPayload b = a;
  b.statusSequence = 9;
  EXPECT_TRUE(same_status_content(a, b));
  b.deviceList.revision = 1;
  EXPECT_FALSE(same_status_content(a, b));
  b = a;
  b.devices[0].lastSessionStartedAt = 5;
  EXPECT_FALSE(same_status_content(a, b));
  b = a;
  b.error = config::make_user_error("device.statusProbeFailed");
  EXPECT_FALSE(same_status_content(a, b));
}

}  // namespace
}  // namespace vantrel::device
