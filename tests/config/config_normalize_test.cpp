/*
 * Tests for the normalising rules. Each enumerated text outside its allowed set is replaced by its
 * factory value. The accent and the font names are trimmed and checked. The manual device order is
 * repaired against the device list. Retention and proxies are left as read, and only schemaVersion
 * 0 is raised to 1.
 */
#include "config/config_normalize.hpp"

#include <gtest/gtest.h>

namespace vantrel::config {
namespace {

// Surrounding blanks, including the Unicode spaces used here, are trimmed before checking.
// Anything other than '#' with six ASCII hex digits falls back to "#6366f1", and the result is
// lowercased.
TEST(AccentNormalizing, KeepsOnlyHashAndSixHexDigitsInLowerCase) {
  const std::pair<std::string, std::string> cases[] = {
      {" #A1B2C3\t", "#a1b2c3"},       {"#6366f1", "#6366f1"},    {"\u3000#ABCDEF\u00A0", "#abcdef"},
      {"#12345", "#6366f1"},           {"#1234567", "#6366f1"},   {"123456", "#6366f1"},
      {"#12345g", "#6366f1"},          {"", "#6366f1"},           {"#ＡＢＣ", "#6366f1"},
  };
  // Fullwidth letters are not ASCII hex, so "#ＡＢＣ" falls back as well.
  for (const auto& [input, expected] : cases) EXPECT_EQ(normalize_accent(input), expected) << input;
}

// Blanks at the ends are trimmed, while a control character anywhere inside, such as a tab,
// U+0085, or DEL, drops the whole name. An empty result or an absent name gives nullopt.
TEST(FontNameNormalizing, TrimsAndDropsEmptyOrControlNames) {
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {"  Noto Sans CJK SC  ", "Noto Sans CJK SC"},
      {"\u2003微软雅黑\u2003", "微软雅黑"},
      {"", std::nullopt},
      {" \t ", std::nullopt},
      {"Fira\tCode", std::nullopt},
      {"Bad\u0085Name", std::nullopt},
      {"Del\x7fName", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(normalize_font_name(input), expected) << input.value_or("<absent>");
}

// Only the exact lowercase names are kept. "WHITE", a name with a leading blank, an empty string,
// and an unknown style all become "color".
TEST(TrayIconStyleNormalizing, IsCaseSensitive) {
  for (const char* kept : {"color", "white", "black"}) {
    std::string style = kept;
    normalize_tray_icon_style(style);
    EXPECT_EQ(style, kept);
  }
  for (const char* replaced : {"WHITE", " black", "", "red"}) {
    std::string style = replaced;
    normalize_tray_icon_style(style);
    EXPECT_EQ(style, "color") << replaced;
  }
}

// Each invalid text becomes that field's factory value. The directions {"up","desc","sideways"}
// become {"asc","desc","desc"}: the first and last fall back to their own defaults, and the valid
// middle one stays.
TEST(ConfigNormalizing, ReplacesEnumeratedTextsOutsideTheirSets) {
  AppConfig config;
  config.schemaVersion = 0;
  // Ui fields in order are language, theme, accent, uiScale, deviceListDensity, uiFont, codeFont.
  // " " as uiFont trims to nothing and becomes absent, while "Mono" is kept.
  config.ui = Ui{"fr", "Dark", "#ABC", "120", "Compact", " ", "Mono"};
  config.update.frequency = "hourly";
  config.tray.iconStyle = "WHITE";
  config.deviceList.sortMode = "random";
  config.deviceList.directions = SortDirections{"up", "desc", "sideways"};
  config.logging.retention = "14d";
  config.channels.proxies = {"not a url"};
  normalize_config(config);

  EXPECT_EQ(config.schemaVersion, 1u);
  EXPECT_EQ(config.ui, (Ui{"system", "system", "#6366f1", "100", "detailed", std::nullopt, "Mono"}));
  EXPECT_EQ(config.update.frequency, "launch");
  EXPECT_EQ(config.tray.iconStyle, "color");
  EXPECT_EQ(config.deviceList.sortMode, "manual");
  EXPECT_EQ(config.deviceList.directions, (SortDirections{"asc", "desc", "desc"}));
  // Left as read: the logger and the download code judge these themselves.
  EXPECT_EQ(config.logging.retention, "14d");
  EXPECT_EQ(config.channels.proxies, std::vector<std::string>{"not a url"});
}

// Allowed values pass untouched, and a schemaVersion other than 0, here 7, is not rewritten.
TEST(ConfigNormalizing, KeepsAllowedValuesAndOtherVersions) {
  AppConfig config;
  config.schemaVersion = 7;
  config.ui = Ui{"en", "dark", "#00ff00", "150", "compact", std::nullopt, std::nullopt};
  config.update.frequency = "monthly";
  config.tray.iconStyle = "black";
  config.deviceList.sortMode = "lastConnected";
  config.deviceList.directions = SortDirections{"desc", "desc", "asc"};
  AppConfig expected = config;
  normalize_config(config);
  EXPECT_EQ(config, expected);
}

Device device_with_id(std::string id) { return Device{std::move(id), "alias", "usb", "", "", 0, std::nullopt}; }

// Starting from {"b","x","a","b"}, "x" names no device and the second "b" repeats, so both go,
// then the unlisted "c" is appended to give b, a, c. Two devices sharing the id "d" give one
// entry.
TEST(ManualOrderRepair, KeepsKnownIdsOnceThenAppendsTheRest) {
  AppConfig config;
  config.devices = {device_with_id("a"), device_with_id("b"), device_with_id("c")};
  config.deviceList.manualOrder = {"b", "x", "a", "b"};
  repair_manual_order(config);
  EXPECT_EQ(config.deviceList.manualOrder, (std::vector<std::string>{"b", "a", "c"}));

  config.devices = {device_with_id("d"), device_with_id("d")};
  config.deviceList.manualOrder = {};
  repair_manual_order(config);
  EXPECT_EQ(config.deviceList.manualOrder, std::vector<std::string>{"d"});
}

}  // namespace
}  // namespace vantrel::config
