/*
 * Tests the option value readers: option_value_number and option_number turn a JSON value into a
 * number, option_value_text gives its text form, is_switch_on and is_blank_value judge switches
 * and blanks, and find_option looks up a key in a group. Each reader takes a pointer, with nullptr
 * standing for an absent option. find_option returns nullptr when the group or key is missing or
 * the group is not an object.
 */
#include "options/option_values.hpp"

#include <gtest/gtest.h>

#include "support/option_cases.hpp"

namespace vantrel::options {
namespace {

using testing::case_label;
using testing::option_cases;

TEST(OptionValuesTest, ReadsNumbersOfValuesAsTheCaseTableSays) {
  for (const auto& test_case : option_cases("numberOfValue")) {
    const OptionsJson& value = test_case["value"];
    const auto number = option_value_number(&value);
    if (test_case["number"].is_null()) {
      // An unreadable value gives no number, and option_number then falls back to 0; value_or(0)
      // appears only in the failure message.
      EXPECT_FALSE(number.has_value()) << case_label(test_case) << " read as " << number.value_or(0);
      EXPECT_EQ(option_number(&value), 0) << case_label(test_case);
    } else {
      ASSERT_TRUE(number.has_value()) << case_label(test_case);
      EXPECT_EQ(*number, test_case["number"].get<double>()) << case_label(test_case);
    }
  }
}

TEST(OptionValuesTest, WritesTextFormsAsTheCaseTableSays) {
  for (const auto& test_case : option_cases("valueText")) {
    const OptionsJson& value = test_case["value"];
    EXPECT_EQ(option_value_text(&value), test_case["text"].get<std::string>()) << case_label(test_case);
  }
}

TEST(OptionValuesTest, AbsentValuesReadAsEmptyZeroOffAndBlank) {
  EXPECT_EQ(option_value_text(nullptr), "");
  // An absent value reads as the number 0, unlike an unreadable one, which gives no number.
  EXPECT_EQ(option_value_number(nullptr), 0.0);
  EXPECT_FALSE(is_switch_on(nullptr));
  EXPECT_TRUE(is_blank_value(nullptr));
}

TEST(OptionValuesTest, SwitchesAreOnOnlyWhenExactlyTrue) {
  // The text "true", 1, an array holding true, false and null are all off.
  for (const OptionsJson& value : {OptionsJson("true"), OptionsJson(1), OptionsJson::array({true}), OptionsJson(false),
                                   OptionsJson(nullptr)}) {
    EXPECT_FALSE(is_switch_on(&value)) << value.dump();
  }
  const OptionsJson on = true;
  EXPECT_TRUE(is_switch_on(&on));
}

TEST(OptionValuesTest, BlankMeansNullOrTextEmptyAfterTrimming) {
  // The third text holds only characters that trimming removes, so it counts as blank.
  for (const OptionsJson& value : {OptionsJson(nullptr), OptionsJson(""), OptionsJson(" \t\xEF\xBB\xBF\xE3\x80\x80")}) {
    EXPECT_TRUE(is_blank_value(&value)) << value.dump();
  }
  // Zero, false, empty containers and text with a letter are not blank; only null and text can be.
  for (const OptionsJson& value : {OptionsJson(0), OptionsJson(false), OptionsJson::array(), OptionsJson::object(),
                                   OptionsJson(" x ")}) {
    EXPECT_FALSE(is_blank_value(&value)) << value.dump();
  }
}

TEST(OptionValuesTest, FindsOptionsOnlyInGroupsThatAreObjects) {
  const auto options = OptionsJson::parse(R"({"video": {"bitrate": 8}, "audio": ["audioOff"], "window": null})");
  ASSERT_NE(find_option(options, "video", "bitrate"), nullptr);
  EXPECT_EQ(*find_option(options, "video", "bitrate"), 8);
  EXPECT_EQ(find_option(options, "video", "maxFps"), nullptr);
  // audio is an array, so its element is not found as a key, and window is null.
  EXPECT_EQ(find_option(options, "audio", "audioOff"), nullptr);
  EXPECT_EQ(find_option(options, "window", "fullscreen"), nullptr);
  EXPECT_EQ(find_option(OptionsJson::array({1}), "video", "bitrate"), nullptr);
}

}  // namespace
}  // namespace vantrel::options
