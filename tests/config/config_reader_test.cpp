/*
 * Tests for the reader, which turns JSON text or an already parsed value into an AppConfig without
 * normalising. Parse errors name the first problem met with its line and column. Only `devices` is
 * required, records may also be given as positional arrays, and nesting is limited to 127 levels.
 * Some fields are strict about types, while externalControl and tray accept wrong types and fall
 * back. The per-section deserialize_ functions give the same messages without a position.
 */
#include "config/config_reader.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantrel::config {
namespace {

using nlohmann::json;

// One malformed text and the exact error message, including its position, that parse_config_text
// must return.
struct MalformedCase {
  std::string name;
  std::string text;
  std::string error;
};

class MalformedConfigText : public ::testing::TestWithParam<MalformedCase> {};

// Columns count characters already consumed on the line, so an empty text fails at column 0 and
// "{}" fails at column 2.
TEST_P(MalformedConfigText, FailsWithExactMessageAndPosition) {
  const auto result = parse_config_text(GetParam().text);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), GetParam().error);
}

// A record may be an object or a positional array. The 2-element array stops before devices, the
// third position and the only required field. The 15-element form fails at the extra element. The
// first error reached wins, whether it is a type or a syntax error.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedConfigText,
    ::testing::Values(
        MalformedCase{"EmptyFile", "", "EOF while parsing a value at line 1 column 0"},
        MalformedCase{"OnlyBlanks", "  \n ", "EOF while parsing a value at line 2 column 1"},
        MalformedCase{"ByteOrderMark", "\xEF\xBB\xBF{\"devices\":[]}", "expected value at line 1 column 1"},
        MalformedCase{"EmptyObject", "{}", "missing field `devices` at line 1 column 2"},
        MalformedCase{"ShortArrayForm", "[1, null]",
                      "invalid length 2, expected struct AppConfig with 14 elements at line 1 column 9"},
        MalformedCase{"LongArrayForm", "[1,null,[],{},null,{},{},{},{},{},{},{},{},null,5]",
                      "trailing characters at line 1 column 49"},
        MalformedCase{"NullDeviceList", R"({"devices": [], "deviceList": null})",
                      "invalid type: null, expected struct DeviceList at line 1 column 34"},
        MalformedCase{"NullUi", R"({"devices": [], "ui": null})",
                      "invalid type: null, expected struct Ui at line 1 column 26"},
        MalformedCase{"NullLogging", R"({"devices":[],"logging":null})",
                      "invalid type: null, expected struct Logging at line 1 column 28"},
        MalformedCase{"WindowWithoutY", R"({"devices":[],"window":{"width":1,"height":2,"x":3}})",
                      "missing field `y` at line 1 column 51"},
        MalformedCase{"NegativeWidth", R"({"devices":[],"window":{"width":-1,"height":2,"x":3,"y":4}})",
                      "invalid value: integer `-1`, expected u32 at line 1 column 34"},
        MalformedCase{"XBeyondSigned32", R"({"devices":[],"window":{"width":1,"height":2,"x":2147483648,"y":4}})",
                      "invalid value: integer `2147483648`, expected i32 at line 1 column 59"},
        MalformedCase{"StrictAutoCheck", R"({"devices":[],"update":{"autoCheck":"true"}})",
                      "invalid type: string \"true\", expected a boolean at line 1 column 42"},
        MalformedCase{"NumericLanguage", "{\n  \"devices\": [],\n  \"ui\": {\"language\": 1}\n}",
                      "invalid type: integer `1`, expected a string at line 3 column 22"},
        MalformedCase{"DeviceWithoutPort", R"({"devices":[{"id":"a","alias":"b","kind":"usb","serial":"s","ip":""}]})",
                      "missing field `port` at line 1 column 68"},
        MalformedCase{"DeviceWithoutId", R"({"devices":[{"alias":"b"}]})", "missing field `id` at line 1 column 25"},
        MalformedCase{"DevicePortTooLarge",
                      R"({"devices":[{"id":"a","alias":"b","kind":"usb","serial":"s","ip":"","port":70000}]})",
                      "invalid value: integer `70000`, expected u16 at line 1 column 80"},
        MalformedCase{"DevicePortWithFraction",
                      R"({"devices":[{"id":"a","alias":"b","kind":"usb","serial":"s","ip":"","port":8123.0}]})",
                      "invalid type: floating point `8123.0`, expected u16 at line 1 column 81"},
        MalformedCase{"DeviceArrayTooLong", R"({"devices":[["a","b","usb","s","",0,null,"x"]]})",
                      "trailing characters at line 1 column 42"},
        MalformedCase{"DeviceArrayTooShort", R"({"devices":[["a","b"]]})",
                      "invalid length 2, expected struct Device with 7 elements at line 1 column 21"},
        MalformedCase{"OverrideWithoutValues", R"({"devices":[],"overrides":{"dev-1":{"enabled":true}}})",
                      "missing field `values` at line 1 column 51"},
        MalformedCase{"OverridesAsArray", R"({"devices":[],"overrides":[]})",
                      "invalid type: sequence, expected a map at line 1 column 26"},
        MalformedCase{"DevicesAsObject", R"({"devices":{}})", "invalid type: map, expected a sequence at line 1 column 11"},
        MalformedCase{"NegativeSchemaVersion", R"({"devices":[], "schemaVersion": -1})",
                      "invalid value: integer `-1`, expected u32 at line 1 column 34"},
        MalformedCase{"RevisionBeyond64Bits", R"({"devices":[],"deviceList":{"revision":18446744073709551616}})",
                      "invalid type: floating point `1.8446744073709552e+19`, expected u64 at line 1 column 59"},
        MalformedCase{"DuplicateRecordKey", R"({"devices":[],"devices":[]})", "duplicate field `devices` at line 1 column 23"},
        MalformedCase{"DuplicateKeyBlankBeforeColon", R"({"devices":[], "devices" : []})",
                      "duplicate field `devices` at line 1 column 25"},
        MalformedCase{"TrailingContent", R"({"devices":[]} x)", "trailing characters at line 1 column 16"},
        MalformedCase{"SecondValue", "{\"devices\":[]}\n{}", "trailing characters at line 2 column 1"},
        MalformedCase{"EndInsideList", R"({"devices": [)", "EOF while parsing a list at line 1 column 13"},
        MalformedCase{"EndInsideObject", R"({"devices": [])", "EOF while parsing an object at line 1 column 14"},
        MalformedCase{"EndAfterComma", R"({"devices": [],)", "EOF while parsing a value at line 1 column 15"},
        MalformedCase{"EndAfterColon", R"({"devices":)", "EOF while parsing a value at line 1 column 11"},
        MalformedCase{"EndInsideString", R"({"devices": [], "scrcpyDir": "abc)",
                      "EOF while parsing a string at line 1 column 33"},
        MalformedCase{"EndInsideKey", R"({"devi)", "EOF while parsing a string at line 1 column 6"},
        MalformedCase{"EndInsideLiteral", R"({"devices":[], "scrcpyDir": nu)",
                      "EOF while parsing a value at line 1 column 30"},
        MalformedCase{"SyntaxErrorAfterTypeError", R"({"devices": 5, ]})",
                      "invalid type: integer `5`, expected a sequence at line 1 column 13"},
        MalformedCase{"TypeErrorAfterSyntaxError", R"({"devices": [], "x": [1 2], "ui": null})",
                      "expected `,` or `]` at line 1 column 25"},
        MalformedCase{"RawLineBreakInString", "{\"devices\":[],\"scrcpyDir\":\"a\nb\"}",
                      "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"}),
    [](const auto& info) { return info.param.name; });

// Gives levels opening brackets followed by the same number of closing ones, so each bracket adds
// one nesting level.
std::string nested_arrays(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(ConfigTextNesting, AllowsOneHundredTwentySevenLevelsInAll) {
  // The top-level object is the first level.
  EXPECT_TRUE(parse_config_text(R"({"devices":[],"defaults":)" + nested_arrays(126) + "}").has_value());
  const auto too_deep = parse_config_text(R"({"devices":[],"defaults":)" + nested_arrays(127) + "}");
  ASSERT_FALSE(too_deep.has_value());
  // The 127th bracket opens level 128 and is rejected where it stands: 25 characters of prefix
  // plus 127 brackets is column 152.
  EXPECT_EQ(too_deep.error(), "recursion limit exceeded at line 1 column 152");
  // Skipped members count as well.
  EXPECT_FALSE(parse_config_text(R"({"devices":[],"unknown":)" + nested_arrays(127) + "}").has_value());
}

// With only devices given, every other section takes its factory value, except that a missing
// schemaVersion reads as 0 rather than 1.
TEST(ConfigText, OnlyDevicesGivesFactoryValuesWithVersionZero) {
  const auto config = parse_config_text(R"({"devices":[]})");
  ASSERT_TRUE(config.has_value()) << config.error();
  AppConfig expected = default_config();
  expected.schemaVersion = 0;
  EXPECT_EQ(*config, expected);
}

// Positional form: schemaVersion, scrcpyDir, then devices. Later sections keep their defaults, and
// a 6-element device leaves lastSessionStartedAt absent.
TEST(ConfigText, ThreeElementArrayFormLeavesLaterSectionsAtDefaults) {
  const auto config = parse_config_text(R"([7, "/opt/scrcpy", [["a","Phone","usb","S1","",0]]])");
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->schemaVersion, 7u);
  EXPECT_EQ(config->scrcpyDir, "/opt/scrcpy");
  ASSERT_EQ(config->devices.size(), 1u);
  EXPECT_EQ(config->devices[0].alias, "Phone");
  EXPECT_EQ(config->devices[0].lastSessionStartedAt, std::nullopt);
  EXPECT_EQ(config->deviceList, DeviceList{});
  EXPECT_EQ(config->channels, Channels{});
}

// Unknown keys are skipped at every level, however deep their values. A stored connectionId does
// not override the device's own ip.
TEST(ConfigText, SkipsUnknownKeysAndIgnoresConnectionId) {
  const auto config = parse_config_text(R"({
    "devices": [{"id":"a","alias":"A","kind":"wifi","serial":"","ip":"10.0.0.2","port":5555,
                 "connectionId":"elsewhere:1","extra":{"deep":[1,2,{"x":null}]}}],
    "tray": {"theme": "dark", "closeToTray": true},
    "future": [1, 2, 3]
  })");
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->devices[0].ip, "10.0.0.2");
  EXPECT_TRUE(config->tray.closeToTray);
}

// u64 maxima for the timestamp and the revision, and 65535 for the port, are read exactly with no
// floating-point step.
TEST(ConfigText, KeepsLargestIntegersExact) {
  const auto config = parse_config_text(R"({"devices":[{"id":"a","alias":"A","kind":"usb","serial":"s","ip":"",
      "port":65535,"lastSessionStartedAt":18446744073709551615}],"deviceList":{"revision":18446744073709551615}})");
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->devices[0].lastSessionStartedAt, 18446744073709551615ull);
  EXPECT_EQ(config->deviceList.revision, 18446744073709551615ull);
  EXPECT_EQ(config->devices[0].port, 65535);
}

// Explicit nulls read as absent optionals, and defaults stays a JSON null.
TEST(ConfigText, NullWindowAndDirectoryReadAsAbsent) {
  const auto config = parse_config_text(R"({"devices":[],"window":null,"scrcpyDir":null,"defaults":null})");
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->window, std::nullopt);
  EXPECT_EQ(config->scrcpyDir, std::nullopt);
  EXPECT_TRUE(config->defaults.is_null());
}

// Within opaque members a repeated key takes its last value, as does a repeated override id. This
// contrasts with repeated record fields, which are an error.
TEST(ConfigText, OpaqueMembersKeepContentWithLastOfRepeatedKeys) {
  const auto config = parse_config_text(R"({"devices":[],
      "defaults":{"video":{"b":1,"a":[true,null,1.5,-3,"x"]},"audio":{},"video":{"c":2}},
      "migrations":[3,2,1],
      "overrides":{"d":{"enabled":false,"values":1},"d":{"enabled":true,"values":{"z":1,"y":2}}}})");
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->defaults, json::parse(R"({"audio":{},"video":{"c":2}})"));
  EXPECT_EQ(config->migrations, json::parse("[3,2,1]"));
  ASSERT_EQ(config->overrides.size(), 1u);
  EXPECT_TRUE(config->overrides.at("d").enabled);
  EXPECT_EQ(config->overrides.at("d").values, json::parse(R"({"y":2,"z":1})"));
}

// One lenient case: the JSON text spliced into the object after "devices", and the four values it
// must yield.
struct LenientCase {
  std::string name;
  // The JSON text of the externalControl and tray members to test.
  std::string section;  // JSON text of the externalControl and tray members
  bool tovu_enabled;
  std::optional<std::uint16_t> last_port;
  std::string icon_style;
  bool close_to_tray;
};

class LenientFields : public ::testing::TestWithParam<LenientCase> {};

// These fields never fail the parse. A flag that is not a real boolean reads false. lastPort
// accepts an integer from 1 to 65535 or text that trims and parses to one, and anything else is
// absent. iconStyle keeps any string unnormalised and takes "color" for other types.
TEST_P(LenientFields, AcceptValuesOfTheWrongType) {
  const auto config = parse_config_text(R"({"devices":[],)" + GetParam().section + "}");
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->externalControl.tovuEnabled, GetParam().tovu_enabled);
  EXPECT_EQ(config->externalControl.lastPort, GetParam().last_port);
  EXPECT_EQ(config->tray.iconStyle, GetParam().icon_style);
  EXPECT_EQ(config->tray.closeToTray, GetParam().close_to_tray);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LenientFields,
    ::testing::Values(
        LenientCase{"TextYes", R"("externalControl":{"tovuEnabled":"yes"})", false, std::nullopt, "color", false},
        LenientCase{"RealFlags", R"("externalControl":{"tovuEnabled":true},"tray":{"closeToTray":true})", true,
                    std::nullopt, "color", true},
        LenientCase{"PortNumber", R"("externalControl":{"lastPort":8123})", false, 8123, "color", false},
        LenientCase{"PortTextWithBlanks", R"("externalControl":{"lastPort":" 8123 "})", false, 8123, "color", false},
        LenientCase{"PortTextWithPlus", R"("externalControl":{"lastPort":"+8123"})", false, 8123, "color", false},
        LenientCase{"PortZero", R"("externalControl":{"lastPort":0})", false, std::nullopt, "color", false},
        LenientCase{"PortTooLarge", R"("externalControl":{"lastPort":65536})", false, std::nullopt, "color", false},
        LenientCase{"PortNegative", R"("externalControl":{"lastPort":-1})", false, std::nullopt, "color", false},
        LenientCase{"PortFraction", R"("externalControl":{"lastPort":8123.0})", false, std::nullopt, "color", false},
        LenientCase{"PortTextZero", R"("externalControl":{"lastPort":"0"})", false, std::nullopt, "color", false},
        LenientCase{"PortTextJunk", R"("externalControl":{"lastPort":"81x"})", false, std::nullopt, "color", false},
        LenientCase{"PortTextOverflow", R"("externalControl":{"lastPort":"70000"})", false, std::nullopt, "color",
                    false},
        LenientCase{"PortBoolean", R"("externalControl":{"lastPort":true})", false, std::nullopt, "color", false},
        LenientCase{"PortNull", R"("externalControl":{"lastPort":null})", false, std::nullopt, "color", false},
        LenientCase{"IconStyleNumber", R"("tray":{"iconStyle":5})", false, std::nullopt, "color", false},
        LenientCase{"IconStyleKeptAsRead", R"("tray":{"iconStyle":"WHITE"})", false, std::nullopt, "WHITE", false},
        LenientCase{"CloseToTrayText", R"("tray":{"closeToTray":"true"})", false, std::nullopt, "color", false},
        LenientCase{"ArrayForms", R"("tray":["black",[1]],"externalControl":[{},"9000"])", false, 9000, "black",
                    false}),
    [](const auto& info) { return info.param.name; });

// A font name that is not a string reads as absent rather than failing, and a string font name is
// kept with its blanks.
TEST(ConfigText, FontNamesOfWrongTypeReadAsAbsent) {
  const auto config = parse_config_text(R"({"devices":[],"ui":{"uiFont":12,"codeFont":" Mono "}})");
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->ui.uiFont, std::nullopt);
  EXPECT_EQ(config->ui.codeFont, " Mono ");  // trimming belongs to normalising
}

// One parsed value that deserialize_device must reject, and its exact message.
struct ValueCase {
  std::string name;
  std::string value;
  std::string error;
};

class MalformedDeviceValue : public ::testing::TestWithParam<ValueCase> {};

// These read an already parsed value, so messages carry no line or column. An over-long array
// reports its length, where text reports trailing characters.
TEST_P(MalformedDeviceValue, FailsWithoutPosition) {
  const auto device = deserialize_device(json::parse(GetParam().value));
  ASSERT_FALSE(device.has_value());
  EXPECT_EQ(device.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedDeviceValue,
    ::testing::Values(
        ValueCase{"EightElements", R"(["a","b","usb","s","",0,null,"x"])",
                  "invalid length 8, expected fewer elements in array"},
        ValueCase{"WithoutPort", R"({"id":"","alias":"b","kind":"usb","serial":"s","ip":""})", "missing field `port`"},
        ValueCase{"PortAsText", R"({"id":"","alias":"b","kind":"usb","serial":"s","ip":"","port":"5555"})",
                  "invalid type: string \"5555\", expected u16"},
        ValueCase{"NotARecord", R"("phone")", "invalid type: string \"phone\", expected struct Device"},
        ValueCase{"ShortArray", R"(["a"])", "invalid length 1, expected struct Device with 7 elements"}),
    [](const auto& info) { return info.param.name; });

// As with text, connectionId and unknown keys are ignored, and an empty id is accepted.
TEST(ConfigValue, DeviceArgumentIgnoresConnectionIdAndUnknownKeys) {
  const auto device = deserialize_device(
      json{{"id", ""}, {"alias", "P"}, {"kind", "wifi"}, {"serial", ""}, {"ip", "10.0.0.9"}, {"port", 0},
           {"connectionId", "x"}, {"note", {1, 2}}});
  ASSERT_TRUE(device.has_value()) << device.error();
  EXPECT_EQ(*device, (Device{"", "P", "wifi", "", "10.0.0.9", 0, std::nullopt}));
}

// deserialize_app_config returns what was stored, with no fixes to language, accent, style, or
// order, and leaves schemaVersion at 0. An empty object still fails on devices.
TEST(ConfigValue, WholeConfigIsReadWithoutNormalising) {
  const auto config = deserialize_app_config(json::parse(R"({"devices":[],"ui":{"language":"fr","accent":" #ABCDEF "},
      "tray":{"iconStyle":"WHITE"},"deviceList":{"manualOrder":["gone"]}})"));
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->ui.language, "fr");
  EXPECT_EQ(config->ui.accent, " #ABCDEF ");
  EXPECT_EQ(config->tray.iconStyle, "WHITE");
  EXPECT_EQ(config->deviceList.manualOrder, std::vector<std::string>{"gone"});
  EXPECT_EQ(config->schemaVersion, 0u);

  const auto missing = deserialize_app_config(json::object());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "missing field `devices`");
}

// Each section reader behaves as its field does inside a whole config: window null is absent,
// positional arrays are accepted, and missing members take their defaults. Directions with only
// name given keep status asc and lastConnected desc. Tray allows at most two positions, so three
// fail.
TEST(ConfigValue, SectionReadersFollowTheFieldRules) {
  EXPECT_EQ(deserialize_window_geometry(nullptr).value(), std::nullopt);
  EXPECT_EQ(deserialize_window_geometry(json::parse("[800,600,-10,20]")).value(), (WindowGeometry{800, 600, -10, 20}));
  EXPECT_EQ(deserialize_ui_prefs(json::object()).value(), Ui{});
  EXPECT_EQ(deserialize_external_control(json::parse(R"({"lastPort":"+80"})")).value().lastPort, 80);
  EXPECT_EQ(deserialize_override_entry(json::parse(R"({"enabled":true})")).error(), "missing field `values`");
  EXPECT_EQ(deserialize_logging_prefs(json::parse("[]")).value().retention, "7d");
  EXPECT_EQ(deserialize_channels(json::parse(R"({"proxies":[1]})")).error(),
            "invalid type: integer `1`, expected a string");
  EXPECT_EQ(deserialize_update_prefs(json::parse(R"({"lastCheckedAt":-5})")).error(),
            "invalid value: integer `-5`, expected u64");
  EXPECT_EQ(deserialize_device_list(json::parse(R"({"directions":{"name":"desc"}})")).value().directions,
            (SortDirections{"asc", "desc", "desc"}));
  EXPECT_EQ(deserialize_tray_prefs(json::parse("[1,2,3]")).error(), "invalid length 3, expected fewer elements in array");
  EXPECT_EQ(deserialize_device_vec(json::object()).error(), "invalid type: map, expected a sequence");
}

}  // namespace
}  // namespace vantrel::config
