/*
 * Checks validate_wifi_port_change, which either refuses a new port for a device in the list or
 * writes the port into that device. Refusals are checked in a fixed order: the port range first,
 * then that the id exists, then that the device is wireless, then that the resulting ip:port
 * connection id is not held by another device. A refusal leaves the list exactly as it was.
 */
#include "device/wifi_port_change.hpp"

#include <gtest/gtest.h>

namespace vantrel::device {
namespace {

std::vector<config::Device> devices() {
  return {{"usb-1", "Phone", "usb", "R58M", "", 0, {}},
          {"wifi-1", "Tablet", "wifi", "", " 10.0.0.2 ", 5555, {}},
          {"wifi-2", "TV", "wifi", "", "10.0.0.2", 5556, {}}};
}

// Builds the device.invalid error with its detail text, because refusals are compared as whole
// errors, not just by code.
config::UserError invalid(std::string detail) {
  return config::user_error_with_detail(config::make_user_error("device.invalid"), detail);
}

TEST(WifiPortChangeTest, RefusalsComeInTheirOrderAndLeaveTheListAlone) {
  struct Case {
    std::string id;
    std::int64_t port;
    config::UserError error;
  };
  const Case cases[] = {
      {"wifi-1", 0, invalid("无线设备的端口不合法")},
      {"wifi-1", 65536, invalid("无线设备的端口不合法")},
      {"missing", -1, invalid("无线设备的端口不合法")},  // the port is checked first
      {"missing", 5557, config::make_user_error("device.notFound")},
      {"usb-1", 5557, config::make_user_error("wireless.notWireless")},
      {"wifi-1", 5556, invalid("连接标识 10.0.0.2:5556 已被其他设备使用")},
  };
  for (const Case& c : cases) {
    auto list = devices();
    const auto result = validate_wifi_port_change(list, c.id, c.port);
    ASSERT_FALSE(result.has_value()) << c.id << " " << c.port;
    EXPECT_EQ(result.error(), c.error) << c.id << " " << c.port;
    // Comparing with a fresh copy shows that a refusal changed no field of any device.
    EXPECT_EQ(list, devices());
  }
}

TEST(WifiPortChangeTest, AnAcceptedPortIsStoredIntoThatDevice) {
  auto list = devices();
  // 65535 is accepted while 65536 and 0 are refused above, so the allowed range is 1 to 65535.
  ASSERT_TRUE(validate_wifi_port_change(list, "wifi-1", 65535).has_value());
  EXPECT_EQ(list[1].port, 65535);
  // Its own connection id does not count against it.
  ASSERT_TRUE(validate_wifi_port_change(list, "wifi-2", 5556).has_value());
  EXPECT_EQ(list[2].port, 5556);
}

}  // namespace
}  // namespace vantrel::device
