/*
 * Tests the two option migrations: rename_legacy_option_keys, which reports whether it changed
 * anything, and migrate_input_mode_defaults, along with input_mode_migration_done, which checks a
 * marker. Case tables drive the main checks. Further tests pin the key order after both steps and
 * show that input of any JSON shape passes through untouched. They also show the marker counts
 * only when it is the boolean true.
 */
#include "options/option_migrations.hpp"

#include <gtest/gtest.h>

#include "support/option_cases.hpp"

namespace vantrel::options {
namespace {

using testing::option_cases;

TEST(OptionMigrationsTest, RenamesLegacyKeysAsTheCaseTableSays) {
  for (const auto& test_case : option_cases("renames")) {
    OptionsJson options = test_case["options"];
    EXPECT_EQ(rename_legacy_option_keys(options), test_case["changed"].get<bool>()) << test_case["options"].dump();
    EXPECT_EQ(options, test_case["result"]) << test_case["options"].dump();
  }
}

TEST(OptionMigrationsTest, MigratesInputModesAsTheCaseTableSays) {
  for (const auto& test_case : option_cases("inputModeMigration")) {
    OptionsJson options = test_case["options"];
    migrate_input_mode_defaults(options);
    EXPECT_EQ(options, test_case["result"]) << test_case["options"].dump();
  }
}

TEST(OptionMigrationsTest, RenamesAndMigrationKeepOtherKeysInPlace) {
  auto options = OptionsJson::parse(R"({"control": {"future": 1, "clipboard": false, "keyboard": "uhid", "z": [2]},
                                        "extra": {"clipboard": false}})");
  rename_legacy_option_keys(options);
  migrate_input_mode_defaults(options);
  // The legacy clipboard false becomes clipboardOff true, appended at the end of control, keyboard
  // uhid becomes sdk, the other keys keep their places, and a clipboard key outside control is
  // left alone.
  EXPECT_EQ(options.dump(), R"({"control":{"future":1,"keyboard":"sdk","z":[2],"clipboardOff":true},"extra":{"clipboard":false}})");
}

TEST(OptionMigrationsTest, WorkOnAnyJsonWithoutHarm) {
  // The last text has a control key that is null, not an object, so neither step touches it.
  for (const char* text : {"null", "[]", "5", R"("control")", R"({"control": null})"}) {
    OptionsJson options = OptionsJson::parse(text);
    EXPECT_FALSE(rename_legacy_option_keys(options)) << text;
    migrate_input_mode_defaults(options);
    EXPECT_EQ(options, OptionsJson::parse(text));
  }
}

TEST(OptionMigrationsTest, TheInputModeMigrationIsDoneOnlyWhenMarkedExactlyTrue) {
  EXPECT_TRUE(input_mode_migration_done(OptionsJson::parse(R"({"inputModeDefaults": true, "other": 1})")));
  // A string, a number, a missing key, null and an array holding the marker all count as not done.
  for (const char* text : {R"({"inputModeDefaults": "true"})", R"({"inputModeDefaults": 1})", R"({})", "null",
                           R"([{"inputModeDefaults": true}])"}) {
    EXPECT_FALSE(input_mode_migration_done(OptionsJson::parse(text))) << text;
  }
}

}  // namespace
}  // namespace vantrel::options
