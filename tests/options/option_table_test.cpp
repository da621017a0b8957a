/*
 * Tests the built-in option table: builtin_option_defaults gives every group and key in table
 * order as a fresh copy on each call. builtin_record_path builds the default recording file from
 * an optional folder. The definitions list keeps at most one validation rule per key, and each
 * entry can be found by group and key.
 */
#include "options/option_table.hpp"

#include <gtest/gtest.h>

#include "support/option_cases.hpp"

namespace vantrel::options {
namespace {

TEST(OptionTableTest, BuiltinDefaultsHoldEveryGroupAndKeyInTableOrder) {
  const auto& expected = testing::option_cases("builtinDefaults");
  // The dump compares key order as well as values.
  EXPECT_EQ(builtin_option_defaults(testing::option_cases_record_path()).dump(), expected.dump());
}

TEST(OptionTableTest, BuiltinDefaultsAreFreshCopies) {
  OptionsJson first = builtin_option_defaults(testing::option_cases_record_path());
  first["video"]["bitrate"] = 8;
  first["control"]["shortMod"].push_back("lalt");
  // A change to one returned copy, including one to a nested array, must not show in the next
  // call.
  EXPECT_EQ(builtin_option_defaults(testing::option_cases_record_path())["video"]["bitrate"], 0);
  EXPECT_TRUE(builtin_option_defaults(testing::option_cases_record_path())["control"]["shortMod"].empty());
}

TEST(OptionTableTest, TheBuiltinRecordingFileIsSessionMp4InTheVideosFolderOrNothing) {
  EXPECT_EQ(builtin_record_path(std::filesystem::path("/home/me/Videos")), "/home/me/Videos/session.mp4");
  // A trailing separator in the folder does not produce a doubled separator.
  EXPECT_EQ(builtin_record_path(std::filesystem::path("/home/me/Videos/")), "/home/me/Videos/session.mp4");
  // A folder path holding a raw non-ASCII byte gives an empty record path, as does having no
  // folder at all.
  EXPECT_EQ(builtin_record_path(std::filesystem::path("/home/\xe9/Videos")), "");
  EXPECT_EQ(builtin_record_path(std::nullopt), "");
  EXPECT_EQ(builtin_option_defaults("/srv/v/session.mp4")["record"]["recordPath"], "/srv/v/session.mp4");
  EXPECT_EQ(builtin_option_defaults("")["record"]["recordPath"], "");
}

TEST(OptionTableTest, EveryKeyHasAtMostOneRule) {
  int number_rules = 0;
  int choice_rules = 0;
  int format_rules = 0;
  for (const auto& definition : option_definitions()) {
    // A key's rule is number bounds, a list of choices or a text format; counting each as 0 or 1
    // and summing must give at most one.
    const int rules = int(definition.bounds.has_value()) + int(!definition.choices.empty()) + int(definition.format != OptionFormat::kNone);
    EXPECT_LE(rules, 1) << definition.group << "." << definition.key;
    number_rules += definition.bounds.has_value();
    choice_rules += !definition.choices.empty();
    format_rules += definition.format != OptionFormat::kNone;
    // The finder must return the very table entry, not a copy.
    EXPECT_EQ(find_option_definition(definition.group, definition.key), &definition);
  }
  // The totals pin how many keys have each kind of rule, so adding or removing a rule means
  // updating these counts.
  EXPECT_EQ(number_rules, 17);
  EXPECT_EQ(choice_rules, 12);
  EXPECT_EQ(format_rules, 8);
  EXPECT_EQ(find_option_definition("video", "clipboardOff"), nullptr);
}

}  // namespace
}  // namespace vantrel::options
