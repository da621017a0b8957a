/*
 * Tests effective_device_options, which takes stored defaults, per-device overrides, a migrations
 * record and a device id, and returns the device's options together with the refs that came from
 * overrides and the refs that are invalid. The case table drives the main test: each result is
 * compared field by field and then turned into scrcpy arguments with options_to_scrcpy_args. Other
 * tests check that the inputs are left unchanged, that defaults which are not a usable object fall
 * back to the built-in defaults, and that unknown groups and keys pass through.
 */
#include "options/effective_options.hpp"

#include <gtest/gtest.h>

#include "options/option_table.hpp"
#include "options/scrcpy_args.hpp"
#include "support/option_cases.hpp"

namespace vantrel::options {
namespace {

using testing::case_label;
using testing::json_string_set;
using testing::json_strings;

// Holds the four inputs one case supplies, so a test can compare them before and after the call.
struct DeviceCase {
  OptionsJson defaults;
  OptionsJson overrides;
  OptionsJson migrations;
  std::string device_id;
};

DeviceCase device_case(const OptionsJson& test_case) {
  const auto& config = test_case["config"];
  return {config["defaults"], config["overrides"], config["migrations"], test_case["deviceId"].get<std::string>()};
}

// Every call uses the case table's record path, so the built-in recordPath matches the expected
// results.
EffectiveOptions effective_of(const DeviceCase& c) {
  return effective_device_options(c.defaults, c.overrides, c.migrations, c.device_id,
                                  testing::option_cases_record_path());
}

TEST(EffectiveOptionsTest, LayersDevicesAsTheCaseTableSays) {
  for (const auto& test_case : testing::option_cases("devices")) {
    const auto effective = effective_of(device_case(test_case));
    const auto label = case_label(test_case);
    EXPECT_EQ(effective.override_refs, json_string_set(test_case["overrideRefs"])) << label;
    EXPECT_EQ(effective.invalid_refs, json_string_set(test_case["invalid"])) << label;
    EXPECT_EQ(options_to_scrcpy_args(effective.options, effective.invalid_refs, effective.override_refs),
              json_strings(test_case["args"]))
        << label;
    // Cases may omit "options" or "absent"; value() then yields an empty object or array, and that
    // check is skipped.
    const OptionsJson expected_options = test_case.value("options", OptionsJson::object());
    for (const auto& [group, keys] : expected_options.items()) {
      for (const auto& [key, value] : keys.items()) {
        // ASSERT ends the test at the first missing group or key, so the next line never indexes a
        // key that is not there.
        ASSERT_TRUE(effective.options.contains(group) && effective.options[group].contains(key)) << label << ": " << group << "." << key;
        EXPECT_EQ(effective.options[group][key], value) << label << ": " << group << "." << key;
      }
    }
    const OptionsJson absent = test_case.value("absent", OptionsJson::array());
    for (const auto& ref : json_strings(absent)) {
      // A ref is "group.key", so "video.maxFps" splits at the first dot into video and maxFps.
      const auto dot = ref.find('.');
      EXPECT_FALSE(effective.options[ref.substr(0, dot)].contains(ref.substr(dot + 1))) << label << ": " << ref;
    }
  }
}

TEST(EffectiveOptionsTest, LeavesTheConfigurationAsItWas) {
  for (const auto& test_case : testing::option_cases("devices")) {
    const DeviceCase before = device_case(test_case);
    DeviceCase inputs = before;
    // The result is discarded; only what the call does to its inputs matters here.
    effective_of(inputs);
    EXPECT_EQ(inputs.defaults, before.defaults) << case_label(test_case);
    EXPECT_EQ(inputs.overrides, before.overrides) << case_label(test_case);
    EXPECT_EQ(inputs.migrations, before.migrations) << case_label(test_case);
  }
}

TEST(EffectiveOptionsTest, BuiltinDefaultsAloneGiveOnlyNoAudio) {
  // Null, an empty object, an array, a string and a number all leave only the built-in defaults,
  // whose sole argument is --no-audio.
  for (const char* defaults : {"null", "{}", "[]", R"("video")", "42"}) {
    const auto effective = effective_device_options(OptionsJson::parse(defaults), OptionsJson::object(), OptionsJson::object(), "d1",
                                                    testing::option_cases_record_path());
    EXPECT_EQ(effective.options, builtin_option_defaults(testing::option_cases_record_path())) << defaults;
    EXPECT_EQ(options_to_scrcpy_args(effective.options, effective.invalid_refs, effective.override_refs),
              std::vector<std::string>{"--no-audio"});
  }
}

TEST(EffectiveOptionsTest, KeepsUnknownGroupsAndKeysWhereTheyAre) {
  const auto defaults = OptionsJson::parse(R"({"video": {"future": {"deep": [1, {"x": null}]}, "bitrate": 8},
                                              "later": {"k": "v"}, "flat": 3})");
  const auto overrides = OptionsJson::parse(R"({"d1": {"enabled": true, "values": {"later": {"k2": true}, "odd": []}}})");
  const auto effective = effective_device_options(defaults, overrides, OptionsJson::object(), "d1", testing::option_cases_record_path());
  // Nested unknown values under a known group are carried over unchanged.
  EXPECT_EQ(effective.options["video"]["future"], defaults["video"]["future"]);
  // An unknown group that is an object is merged like a known one, so the override's k2 joins the
  // default's k.
  EXPECT_EQ(effective.options["later"], OptionsJson::parse(R"({"k": "v", "k2": true})"));
  // A defaults entry that is not a group is no layer group, so it does not reach the effective options.
  EXPECT_FALSE(effective.options.contains("flat"));
  // The override's "odd" is an array, not a group, so it is dropped like "flat"; only later.k2
  // counts as an override ref.
  EXPECT_FALSE(effective.options.contains("odd"));
  EXPECT_EQ(effective.override_refs, OptionRefs{"later.k2"});
}

}  // namespace
}  // namespace vantrel::options
