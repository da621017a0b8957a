/*
 * Tests options_to_scrcpy_args, which builds scrcpy argument texts from options, a set of invalid
 * refs and a set of override refs. case_options lays each case's options over the built-in
 * defaults unless the case is marked bare. Unless invalidGiven is set, the case's invalid set is
 * first checked against find_invalid_option_refs, which keeps the table consistent with the
 * validator. A second test shows the builder leaves its options unchanged and gives the same
 * result twice.
 */
#include "options/scrcpy_args.hpp"

#include <gtest/gtest.h>

#include "options/option_layers.hpp"
#include "options/option_table.hpp"
#include "options/option_validity.hpp"
#include "support/option_cases.hpp"

namespace vantrel::options {
namespace {

using testing::case_label;
using testing::json_string_set;
using testing::json_strings;

OptionsJson case_options(const OptionsJson& test_case) {
  // A bare case uses its options as they are, without the built-in defaults.
  if (test_case.value("bare", false)) return test_case["options"];
  return merge_option_layer(builtin_option_defaults(testing::option_cases_record_path()), test_case["options"]);
}

TEST(ScrcpyArgsTest, BuildsArgumentsAsTheCaseTableSays) {
  for (const auto& test_case : testing::option_cases("builder")) {
    const OptionsJson options = case_options(test_case);
    const OptionRefs invalid = json_string_set(test_case["invalid"]);
    // invalidGiven cases hand the builder their own invalid set without checking it against the
    // validator.
    if (!test_case.value("invalidGiven", false)) {
      EXPECT_EQ(find_invalid_option_refs(options), invalid) << case_label(test_case);
    }
    const auto args = options_to_scrcpy_args(options, invalid, json_string_set(test_case["overrides"]));
    EXPECT_EQ(args, json_strings(test_case["args"])) << case_label(test_case);
  }
}

TEST(ScrcpyArgsTest, ChangesNoneOfItsInputs) {
  const auto& cases = testing::option_cases("builder");
  for (const auto& test_case : cases) {
    const OptionsJson options = case_options(test_case);
    const OptionsJson options_before = options;
    const OptionRefs invalid = json_string_set(test_case["invalid"]);
    const OptionRefs overrides = json_string_set(test_case["overrides"]);
    const auto first = options_to_scrcpy_args(options, invalid, overrides);
    EXPECT_EQ(options, options_before) << case_label(test_case);
    // A second call must give the same arguments as the first.
    EXPECT_EQ(options_to_scrcpy_args(options, invalid, overrides), first) << case_label(test_case);
  }
}

}  // namespace
}  // namespace vantrel::options
