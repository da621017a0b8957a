/*
 * Tests the two repairs of device connection ids: clearing network serials that USB entries picked
 * up, and filling the single unclaimed serial into the single USB entry without one. Both change
 * the device vector in place and report each change as alias plus serial.
 */
#include "device/connection_id_repair.hpp"

#include <gtest/gtest.h>

namespace vantrel::device {
namespace {

// Fields in positional order: id, alias ("alias " + id), kind, serial, ip, port, and an empty last
// member.
config::Device usb(std::string id, std::string serial) {
  return {id, "alias " + id, "usb", std::move(serial), "", 0, {}};
}
config::Device wifi(std::string id, std::string ip) { return {id, "alias " + id, "wifi", "", std::move(ip), 5555, {}}; }

// Only the kind "usb", matched case-sensitively, is repaired; plain serials are kept. Changes come
// back in device order with the old serial.
TEST(ConnectionIdRepairTest, UsbDevicesLoseNetworkSerials) {
  std::vector<config::Device> devices = {usb("a", "192.168.1.5:5555"), usb("b", "adb-XYZ._adb-tls-connect._tcp"),
                                         usb("c", "R58M"), wifi("d", "10.0.0.2"),
                                         config::Device{"e", "alias e", "USB", "10.0.0.9:5555", "", 0, {}}};
  const auto changes = clear_wireless_ids_on_usb(devices);
  EXPECT_EQ(changes, (std::vector<ConnectionIdChange>{{"alias a", "192.168.1.5:5555"},
                                                      {"alias b", "adb-XYZ._adb-tls-connect._tcp"}}));
  EXPECT_EQ(devices[0].serial, "");
  EXPECT_EQ(devices[1].serial, "");
  EXPECT_EQ(devices[2].serial, "R58M");
  EXPECT_EQ(devices[4].serial, "10.0.0.9:5555") << "only the kind \"usb\" exactly";
}

// A fill needs exactly one USB device whose trimmed serial is empty, exactly one online
// non-network serial that no trimmed configured serial claims, and zero not-ready devices. An
// unauthorized phone could be the device meant, so any not-ready device blocks the fill.
TEST(ConnectionIdRepairTest, TheOneUnclaimedSerialGoesToTheOneUsbDeviceWithoutId) {
  struct Case {
    std::string name;
    std::vector<config::Device> devices;
    std::set<std::string> online;
    std::size_t not_ready;
    std::optional<ConnectionIdChange> filled;
  };
  const std::vector<Case> cases = {
      {"one each", {usb("a", "R1"), usb("b", "")}, {"R1", "R2"}, 0, ConnectionIdChange{"alias b", "R2"}},
      {"a phone still unauthorized", {usb("b", "")}, {"R2"}, 1, std::nullopt},
      {"two candidates", {usb("b", "")}, {"R2", "R3"}, 0, std::nullopt},
      {"network serials are no candidates", {usb("b", "")}, {"10.0.0.2:5555", "R2"}, 0,
       ConnectionIdChange{"alias b", "R2"}},
      {"claimed by a trimmed serial", {usb("a", " R2 "), usb("b", "")}, {"R2"}, 0, std::nullopt},
      {"two devices without id", {usb("b", ""), usb("c", " ")}, {"R2"}, 0, std::nullopt},
      {"no device without id", {usb("a", "R1")}, {"R2"}, 0, std::nullopt},
      {"nothing online", {usb("b", "")}, {}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    auto devices = c.devices;
    EXPECT_EQ(fill_connection_ids(devices, c.online, c.not_ready), c.filled) << c.name;
    // When nothing is filled the devices must come back untouched, so a refused fill must not
    // half-apply.
    if (!c.filled) {
      EXPECT_EQ(devices, c.devices) << c.name;
    }
  }
}

}  // namespace
}  // namespace vantrel::device
