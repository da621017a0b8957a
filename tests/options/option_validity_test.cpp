/*
 * Tests find_invalid_option_refs, which returns the "group.key" refs whose values break their
 * table rule. A case table gives one ref and one value per case, which options_with wraps into a
 * one-key options object. Other tests show that the built-in defaults pass, that every fault in a
 * larger object is reported together, and that groups which are not objects are skipped.
 */
#include "options/option_validity.hpp"

#include <string>

#include <gtest/gtest.h>

#include "options/option_table.hpp"
#include "support/option_cases.hpp"

namespace vantrel::options {
namespace {

using testing::option_cases;

// Builds {"group": {"key": value}} from a ref, so "video.bitrate" with 65 gives {"video":
// {"bitrate": 65}}.
OptionsJson options_with(std::string_view ref, const OptionsJson& value) {
  const auto dot = ref.find('.');
  OptionsJson options = OptionsJson::object();
  options[std::string(ref.substr(0, dot))][std::string(ref.substr(dot + 1))] = value;
  return options;
}

TEST(OptionValidityTest, JudgesValuesAsTheCaseTableSays) {
  for (const auto& test_case : option_cases("validity")) {
    const auto ref = test_case["ref"].get<std::string>();
    const OptionRefs invalid = find_invalid_option_refs(options_with(ref, test_case["value"]));
    // A valid value gives an empty set; an invalid one gives exactly its own ref.
    const OptionRefs expected = test_case["valid"].get<bool>() ? OptionRefs{} : OptionRefs{ref};
    EXPECT_EQ(invalid, expected) << ref << " = " << test_case["value"].dump();
  }
}

TEST(OptionValidityTest, BuiltinDefaultsAreValid) {
  EXPECT_TRUE(find_invalid_option_refs(builtin_option_defaults(testing::option_cases_record_path())).empty());
}

TEST(OptionValidityTest, ReportsEveryInvalidOptionAtOnce) {
  const auto options = OptionsJson::parse(R"({
    "video": {"bitrate": 65, "crop": "1:2", "videoCodec": "mpeg2", "videoEncoder": {}},
    "advanced": {"port": "0", "tunnelHost": "a b", "customArgs": "'", "verbosity": "loud"},
    "extra": {"bitrate": 65}})");
  // videoEncoder holding an object is not reported, and the same 65 under extra is not reported
  // either.
  EXPECT_EQ(find_invalid_option_refs(options),
            (OptionRefs{"advanced.customArgs", "advanced.port", "advanced.tunnelHost", "advanced.verbosity",
                        "video.bitrate", "video.crop", "video.videoCodec"}));
}

TEST(OptionValidityTest, GroupsThatAreNotObjectsAreNeverInvalid) {
  for (const char* text : {R"({"video": ["bitrate", 65]})", R"({"video": "bitrate=65"})", R"([{"video": {"bitrate": 65}}])",
                           "null", R"({"video": null})"}) {
    // An array, a string or null in place of a group, or a top level that is not an object, yields
    // no refs.
    EXPECT_TRUE(find_invalid_option_refs(OptionsJson::parse(text)).empty()) << text;
  }
}

}  // namespace
}  // namespace vantrel::options
