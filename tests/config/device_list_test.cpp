/*
 * Tests device records in the configuration: the connection identifier derived from kind with IP
 * and port or serial, generated ids, and upsert_device's validation, trimming, port default and
 * manual-order bookkeeping. Refused upserts run as a parameterised suite that checks the error
 * text and that the configuration still equals its copy from before the call. Other tests check
 * which fields same_device_list compares. They also check that apply_revision_rule takes the
 * revision from the current configuration, raises it by one only when the device list differs, and
 * stops at the uint64 maximum.
 */
#include "config/device_list.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace vantrel::config {
namespace {

// Field order is id, alias, kind, serial, ip, port, then an optional last-session value; the
// expected records below rely on it.
Device usb(std::string id, std::string serial) { return Device{std::move(id), "Phone", "usb", std::move(serial), "", 0, std::nullopt}; }

Device wifi(std::string id, std::string ip, std::uint16_t port) {
  return Device{std::move(id), "Tablet", "wifi", "", std::move(ip), port, std::nullopt};
}

// Wifi gives the trimmed IP, a colon and the port; every other kind gives the trimmed serial, and
// the match on "wifi" is case-sensitive.
TEST(DeviceConnectionId, IsTrimmedIpAndPortForWifiElseTrimmedSerial) {
  EXPECT_EQ(device_connection_id(wifi("", " 192.168.1.20\t", 5555)), "192.168.1.20:5555");
  EXPECT_EQ(device_connection_id(usb("", " R58M \n")), "R58M");
  EXPECT_EQ(device_connection_id(usb("", "")), "");
  // Any kind but exactly "wifi" uses the serial.
  Device odd = wifi("", "10.0.0.1", 1);
  odd.kind = "WIFI";
  odd.serial = "S";
  EXPECT_EQ(device_connection_id(odd), "S");
}

TEST(DeviceIds, CarryMillisecondsAndACounterThatNeverRepeats) {
  EXPECT_EQ(format_device_id(1700000000000, 3), "dev-1700000000000-3");
  // Both values at their maximum give the longest possible id: "dev-", 20 digits, a hyphen and 20
  // more, 45 characters.
  EXPECT_EQ(format_device_id(UINT64_MAX, UINT64_MAX).size(), kLongestDeviceId);
  std::set<std::string> ids;
  // A hundred ids made back to back, many within the same millisecond, must all differ.
  for (int i = 0; i < 100; ++i) ids.insert(new_device_id());
  EXPECT_EQ(ids.size(), 100u);
  EXPECT_TRUE(ids.begin()->starts_with("dev-"));
}

struct RefusedUpsert {
  std::string name;
  Device device;
  std::string error;
};

class UpsertRefusal : public ::testing::TestWithParam<RefusedUpsert> {};

// Every refusal must leave the configuration equal to the copy, so a refused upsert changes
// nothing.
TEST_P(UpsertRefusal, LeavesConfigurationUntouched) {
  AppConfig config;
  config.devices = {wifi("dev-1", "10.0.0.5", 5555), usb("dev-2", "SERIAL")};
  config.deviceList.manualOrder = {"dev-2"};
  const AppConfig before = config;
  const auto result = upsert_device(config, GetParam().device);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), GetParam().error);
  EXPECT_EQ(config, before);
}

// Kind must match exactly, and the error echoes it untrimmed. The IP is trimmed before comparing,
// and port 0 becomes 5555 first, so both collide with dev-1. Neither a new device nor dev-1 may
// take dev-2's serial. An unknown id is refused rather than added.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpsertRefusal,
    ::testing::Values(
        RefusedUpsert{"UpperCaseKind", Device{"", "x", "USB", "S", "", 0, std::nullopt}, "设备类型不合法：USB"},
        RefusedUpsert{"KindWithBlank", Device{"", "x", "usb ", "S", "", 0, std::nullopt}, "设备类型不合法：usb "},
        RefusedUpsert{"WifiWithoutIp", wifi("", "  ", 5555), "无线设备需要填写 IP 地址"},
        RefusedUpsert{"SameWifiEndpoint", wifi("", " 10.0.0.5 ", 5555), "连接标识 10.0.0.5:5555 已被其他设备使用"},
        RefusedUpsert{"DefaultPortCollides", wifi("", "10.0.0.5", 0), "连接标识 10.0.0.5:5555 已被其他设备使用"},
        RefusedUpsert{"SameSerial", usb("", "SERIAL"), "连接标识 SERIAL 已被其他设备使用"},
        RefusedUpsert{"TakeOtherDevicesSerial", usb("dev-1", "SERIAL"), "连接标识 SERIAL 已被其他设备使用"},
        RefusedUpsert{"UnknownId", usb("dev-9", "OTHER"), "设备不存在"}),
    [](const auto& info) { return info.param.name; });

// An empty id means adding: a dev- id is generated, alias and IP are trimmed, port 0 becomes 5555,
// and the id is appended to manualOrder.
TEST(UpsertDevice, AddsWithNewIdTrimmedFieldsAndDefaultWifiPort) {
  AppConfig config;
  Device added = wifi("", " 10.0.0.7 ", 0);
  added.alias = "  Tablet  ";
  const auto id = upsert_device(config, added);
  ASSERT_TRUE(id.has_value()) << id.error();
  EXPECT_TRUE(id->starts_with("dev-"));
  ASSERT_EQ(config.devices.size(), 1u);
  EXPECT_EQ(config.devices[0], (Device{*id, "Tablet", "wifi", "", "10.0.0.7", 5555, std::nullopt}));
  EXPECT_EQ(device_connection_id(config.devices[0]), "10.0.0.7:5555");
  EXPECT_EQ(config.deviceList.manualOrder, std::vector<std::string>{*id});
}

// " dev-2 " is trimmed to match. The incoming record replaces the whole stored one, so the stored
// 42 becomes nullopt. The second identical upsert does not append dev-2 to manualOrder again.
TEST(UpsertDevice, ReplacesInPlaceAndCompletesManualOrderOnce) {
  AppConfig config;
  config.devices = {usb("dev-1", "A"), usb("dev-2", "B")};
  config.devices[1].lastSessionStartedAt = 42;
  config.deviceList.manualOrder = {"dev-1"};

  Device renamed = usb(" dev-2 ", "B");  // its own connection id is no conflict
  renamed.alias = "Renamed";
  ASSERT_EQ(upsert_device(config, renamed).value(), "dev-2");
  ASSERT_EQ(upsert_device(config, renamed).value(), "dev-2");
  EXPECT_EQ(config.devices[1], (Device{"dev-2", "Renamed", "usb", "B", "", 0, std::nullopt}));
  EXPECT_EQ(config.deviceList.manualOrder, (std::vector<std::string>{"dev-1", "dev-2"}));
}

// Serials blank after trimming are not compared, so both serial-less devices are added, each with
// its own id.
TEST(UpsertDevice, AllowsSeveralUsbDevicesWithoutSerial) {
  AppConfig config;
  ASSERT_TRUE(upsert_device(config, usb("", "")).has_value());
  ASSERT_TRUE(upsert_device(config, usb("", " ")).has_value());
  EXPECT_EQ(config.devices.size(), 2u);
  EXPECT_NE(config.devices[0].id, config.devices[1].id);
}

// Each listed change alone must make the lists differ, while revision, theme and window must not
// count.
TEST(SameDeviceList, ComparesDevicesAndPreferencesButNotRevision) {
  AppConfig base;
  base.devices = {usb("dev-1", "A")};
  base.deviceList.manualOrder = {"dev-1"};

  const std::pair<const char*, void (*)(AppConfig&)> changes[] = {
      {"session start", [](AppConfig& c) { c.devices[0].lastSessionStartedAt = 1; }},
      {"alias", [](AppConfig& c) { c.devices[0].alias = "x"; }},
      {"port", [](AppConfig& c) { c.devices[0].port = 1; }},
      {"added device", [](AppConfig& c) { c.devices.push_back(usb("dev-2", "B")); }},
      {"sort mode", [](AppConfig& c) { c.deviceList.sortMode = "name"; }},
      {"direction", [](AppConfig& c) { c.deviceList.directions.lastConnected = "asc"; }},
      {"manual order", [](AppConfig& c) { c.deviceList.manualOrder.clear(); }},
  };
  for (const auto& [what, change] : changes) {
    AppConfig changed = base;
    change(changed);
    EXPECT_FALSE(same_device_list(base, changed)) << what;
  }

  AppConfig unrelated = base;
  unrelated.deviceList.revision = 99;
  unrelated.ui.theme = "dark";
  unrelated.window = WindowGeometry{1, 2, 3, 4};
  EXPECT_TRUE(same_device_list(base, unrelated));
}

// Starting from revision 7, the copy gets 7 while nothing differs and 8 once sortMode differs;
// from the maximum, it stays at the maximum.
TEST(RevisionRule, RaisesOnlyOnChangeAndSaturates) {
  AppConfig current;
  current.deviceList.revision = 7;
  AppConfig changed = current;
  changed.deviceList.revision = 0;  // whatever the copy holds, the current revision decides
  apply_revision_rule(current, changed);
  EXPECT_EQ(changed.deviceList.revision, 7u);

  changed.deviceList.sortMode = "status";
  apply_revision_rule(current, changed);
  EXPECT_EQ(changed.deviceList.revision, 8u);

  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  current.deviceList.revision = kMax;
  apply_revision_rule(current, changed);
  EXPECT_EQ(changed.deviceList.revision, kMax);
  EXPECT_EQ(next_revision(kMax - 1), kMax);
}

// Expected order: action, alias in corner brackets, connection id, then id.
TEST(DeviceChangeLine, NamesActionAliasConnectionIdAndId) {
  EXPECT_EQ(device_change_message("修改端口", wifi("dev-1", "10.0.0.5", 5556)),
            "修改端口设备「Tablet」（连接标识 10.0.0.5:5556，id dev-1）");
}

}  // namespace
}  // namespace vantrel::config
