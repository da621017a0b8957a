/*
 * Tests how mark_registered_devices turns mDNS or sweep services into DiscoveredDevice entries and
 * how those entries serialise. Each ip:port appears once, ordered by the IP text and then by port.
 * An entry is registered when a configured wifi device has the same IP text. Its source comes from
 * the found-by constant that is passed in.
 */
#include "device/discovered_device.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantrel::device {
namespace {

using Kind = MdnsServiceKind;

// The id joins the IP and the serial, so devices built from different addresses or serials get
// distinct ids. The serial defaults to empty.
config::Device configured(std::string kind, std::string ip, std::uint16_t port, std::string serial = {}) {
  config::Device device;
  device.id = "dev-" + ip + serial;
  device.alias = "phone";
  device.kind = std::move(kind);
  device.ip = std::move(ip);
  device.port = port;
  device.serial = std::move(serial);
  return device;
}

TEST(DiscoveredDevices, OneEntryPerAddressOrderedByIpTextThenPort) {
  const std::vector<MdnsService> services = {
      {"a", Kind::Connect, "192.168.1.9", 40000},
      {"b", Kind::Adb, "192.168.1.10", 5555},
      {"c", Kind::Adb, "192.168.1.9", 5555},
      {"d", Kind::Connect, "192.168.1.9", 5555},  // same address as c: c stays
      {"e", Kind::Connect, "192.168.1.9", 40000},
  };
  // With no configured devices nothing is registered, and kFoundByMdns yields the source "mdns".
  const auto devices = mark_registered_devices(std::vector<config::Device>{}, services, kFoundByMdns);
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0], (DiscoveredDevice{"192.168.1.10", 5555, "192.168.1.10:5555", false, "mdns"}));
  EXPECT_EQ(devices[1], (DiscoveredDevice{"192.168.1.9", 5555, "192.168.1.9:5555", false, "mdns"}));
  EXPECT_EQ(devices[2], (DiscoveredDevice{"192.168.1.9", 40000, "192.168.1.9:40000", false, "mdns"}));
}

TEST(DiscoveredDevices, MarksAddressesOfConfiguredWifiDevicesWhateverThePort) {
  state::Guarded<config::AppConfig> config;
  config.with([](config::AppConfig& c) {
    // By IP text the results come out as .10, .11, .12, .9. The last one matches the first
    // configured wifi device after its surrounding space and tab are dropped, even though that
    // device's port is 1111. The USB entry with an address-like serial still does not count.
    c.devices = {configured("wifi", " 192.168.1.9\t", 1111), configured("usb", "192.168.1.10", 0, "192.168.1.10:5555"),
                 configured("usb", "192.168.1.11", 0, "R58M"), configured("wifi", "192.168.1.012", 5555)};
  });
  const std::vector<MdnsService> services = {
      {"", Kind::Adb, "192.168.1.9", 5555},
      {"", Kind::Adb, "192.168.1.10", 5555},
      {"", Kind::Adb, "192.168.1.11", 5555},
      {"", Kind::Adb, "192.168.1.12", 5555},
  };
  // This overload reads the devices from the guarded config, and kFoundBySweep yields "sweep".
  const auto devices = mark_registered_devices(config, services, kFoundBySweep);
  ASSERT_EQ(devices.size(), 4u);
  EXPECT_FALSE(devices[0].registered) << devices[0].ip;  // USB devices never count
  EXPECT_FALSE(devices[1].registered) << devices[1].ip;
  EXPECT_FALSE(devices[2].registered) << devices[2].ip;  // the configured text differs
  EXPECT_TRUE(devices[3].registered) << devices[3].ip;
  EXPECT_EQ(devices[3].source, "sweep");
}

TEST(DiscoveredDevices, JsonKeysInOrder) {
  // ordered_json keeps the keys in the order the conversion writes them, so the dump can be
  // compared as one string.
  const nlohmann::ordered_json json = DiscoveredDevice{"10.0.0.2", 5555, "10.0.0.2:5555", true, "mdns"};
  EXPECT_EQ(json.dump(),
            R"({"ip":"10.0.0.2","port":5555,"connectionId":"10.0.0.2:5555","registered":true,"source":"mdns"})");
}

}  // namespace
}  // namespace vantrel::device
