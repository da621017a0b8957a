/*
 * Tests for the JSON form of the configuration. respond_app_config produces an ordered value with
 * keys in record order. Members with no fixed structure are emitted with sorted keys. Each device
 * gains a derived connectionId that the reader ignores. config_file_text and the piecewise
 * write_config_file_text must give exactly the two-space dump of that value, with invalid UTF-8
 * replaced.
 */
#include "config/config_json.hpp"

#include <gtest/gtest.h>

#include "config/config_reader.hpp"

namespace vantrel::config {
namespace {

using nlohmann::json;

TEST(ConfigJson, DeviceCarriesConnectionIdLastAndReadsBackWithoutIt) {
  AppConfig config;
  config.devices = {Device{"dev-1", "Tablet", "wifi", "", " 10.0.0.3 ", 5555, 1700000000123}};
  const nlohmann::ordered_json written = respond_app_config(config);
  EXPECT_EQ(written["devices"][0].dump(),
            R"({"id":"dev-1","alias":"Tablet","kind":"wifi","serial":"","ip":" 10.0.0.3 ","port":5555,)"
            R"("lastSessionStartedAt":1700000000123,"connectionId":"10.0.0.3:5555"})");

  const auto read_back = parse_config_text(config_file_text(config));
  ASSERT_TRUE(read_back.has_value()) << read_back.error();
  EXPECT_EQ(read_back->devices, config.devices);
}

// Of the optionals checked, externalControl.lastPort is left out when absent, while window,
// scrcpyDir, lastCheckedAt, and the font names appear as null.
TEST(ConfigJson, LastPortIsLeftOutWhenAbsentOtherOptionalsAreNull) {
  AppConfig config;
  const auto without = respond_app_config(config);
  EXPECT_EQ(without["externalControl"].dump(), R"({"tovuEnabled":false})");
  EXPECT_TRUE(without["window"].is_null());
  EXPECT_TRUE(without["scrcpyDir"].is_null());
  EXPECT_EQ(without["update"].dump(), R"({"autoCheck":false,"frequency":"launch","lastCheckedAt":null})");
  EXPECT_TRUE(without["ui"]["uiFont"].is_null());
  EXPECT_TRUE(without["ui"]["codeFont"].is_null());

  config.externalControl.lastPort = 8123;
  // Window members are width, height, x, y, and x may be negative for a screen to the left.
  config.window = WindowGeometry{1280, 800, -1920, 0};
  const auto with = respond_app_config(config);
  EXPECT_EQ(with["externalControl"].dump(), R"({"tovuEnabled":false,"lastPort":8123})");
  EXPECT_EQ(with["window"].dump(), R"({"width":1280,"height":800,"x":-1920,"y":0})");
}

// The opaque defaults and override values come out with keys sorted at every depth, whatever order
// they were read in.
TEST(ConfigJson, OpaqueMembersComeOutSortedByKey) {
  const auto read = parse_config_text(R"({"devices":[],"defaults":{"video":{"maxFps":60,"codec":"h264"},"audio":{}},
      "overrides":{"dev-b":{"enabled":true,"values":{"window":{},"audio":{"b":1,"a":2}}},"dev-a":{"enabled":false,"values":null}}})");
  ASSERT_TRUE(read.has_value()) << read.error();
  const auto written = respond_app_config(*read);
  EXPECT_EQ(written["defaults"].dump(), R"({"audio":{},"video":{"codec":"h264","maxFps":60}})");
  EXPECT_EQ(written["overrides"].dump(),
            R"({"dev-a":{"enabled":false,"values":null},"dev-b":{"enabled":true,"values":{"audio":{"a":2,"b":1},"window":{}}}})");

  AppConfig array_defaults;
  // Keys inside objects nested in arrays are sorted too, while the array order stays as given.
  array_defaults.defaults = json::parse(R"([3, {"b":1,"a":0}, "x"])");
  EXPECT_EQ(respond_app_config(array_defaults)["defaults"].dump(), R"([3,{"a":0,"b":1},"x"])");
}

TEST(ConfigJson, TopLevelKeysFollowTheRecordOrder) {
  const nlohmann::ordered_json written = respond_app_config(AppConfig{});
  std::vector<std::string> keys;
  for (const auto& [key, value] : written.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"schemaVersion", "scrcpyDir", "devices", "deviceList", "defaults", "overrides",
                                             "migrations", "channels", "logging", "ui", "update", "tray",
                                             "externalControl", "window"}));
}

// The invalid byte in the alias is written as the replacement character, so the file stays valid
// UTF-8 and reads back.
TEST(ConfigJson, BrokenTextIsWrittenWithReplacementCharacter) {
  AppConfig config;
  config.devices = {Device{"dev-1", "bad\xff", "usb", "S", "", 0, std::nullopt}};
  const auto read_back = parse_config_text(config_file_text(config));
  ASSERT_TRUE(read_back.has_value()) << read_back.error();
  EXPECT_EQ(read_back->devices[0].alias, "bad\xEF\xBF\xBD");
}

// The file's text is written piece by piece; it must stay byte for byte the dump of the answered value,
// odd texts included.
TEST(ConfigJson, FileTextIsTheTwoSpaceDumpOfTheAnsweredValue) {
  // The first config stays at its defaults, and the second is filled with escapes, control
  // characters, invalid UTF-8, extreme integers, and nested opaque values.
  std::vector<AppConfig> configs(2);
  AppConfig& rich = configs[1];
  rich.scrcpyDir = "C:\\tools\\scrcpy \"new\"";
  // 18446744073709551615 is the largest u64, which checks that the piecewise writer prints it
  // without rounding.
  rich.devices = {Device{"dev-1", "设备 \u00e9\t\x01\x7f", "wifi", "", "10.0.0.3", 5555, 18446744073709551615ull},
                  Device{"dev-2", "bad\xff tail\xe4\xb8", "usb", "S/N\\1", "", 0, std::nullopt},
                  Device{"dev-3", "\xed\xa0\x80 surrogate \xc0\xaf overlong \x80", "usb", "", "", 0, 0}};
  rich.deviceList.manualOrder = {"dev-2", "dev-1", "dev-3"};
  rich.deviceList.revision = 42;
  rich.defaults = json::parse(R"({"video":{"maxSize":1920,"scale":0.75,"list":[1,-2,3.5e20,[],{}],"codec":"h\u0000264"},
                                  "audio":{},"window":{"title":"a\"b\\c\n"}})");
  rich.overrides["dev-1"] = OverrideEntry{true, json::parse(R"({"video":{"maxFps":30},"empty":[]})")};
  rich.overrides["dev-\xff"] = OverrideEntry{false, nullptr};
  rich.overrides["dev-3"] = OverrideEntry{false, json::array({"x", json::object()})};
  rich.migrations = json::parse(R"({"v2":true,"at":1700000000000})");
  rich.channels.proxies.clear();
  rich.ui.uiFont = "Noto Sans CJK SC";
  rich.update.lastCheckedAt = 1;
  rich.externalControl.lastPort = 8123;
  rich.window = WindowGeometry{1280, 800, -1920, -5};

  for (const AppConfig& config : configs) {
    EXPECT_EQ(config_file_text(config),
              respond_app_config(config).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  }
}

// 2000 devices push the text past a single piece, so the callback is called more than twice.
// Joining the pieces must equal the whole text, and the small default config must also match.
TEST(ConfigJson, TextInPiecesJoinsToTheWholeText) {
  AppConfig config;
  for (int i = 0; i < 2000; ++i) {
    config.devices.push_back(Device{"dev-" + std::to_string(i), "设备", "usb", "S" + std::to_string(i), "", 0, 1});
  }
  std::vector<std::string> pieces;
  write_config_file_text(config, [&](std::string_view piece) { pieces.emplace_back(piece); });
  EXPECT_GT(pieces.size(), 2u);
  std::string joined;
  for (const auto& piece : pieces) joined += piece;
  EXPECT_EQ(joined, config_file_text(config));

  std::string small;
  write_config_file_text(AppConfig{}, [&](std::string_view piece) { small += piece; });
  EXPECT_EQ(small, config_file_text(AppConfig{}));
}

}  // namespace
}  // namespace vantrel::config
