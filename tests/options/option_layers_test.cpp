/*
 * Tests merge_option_layer, which lays a layer's groups over a base and returns a new JSON value.
 * It is checked against a case table that compares dumps, so key order counts, and for deep copies
 * of layer values. A further case uses a base that is not an object, where only the layer's object
 * groups are taken.
 */
#include "options/option_layers.hpp"

#include <gtest/gtest.h>

#include "support/option_cases.hpp"

namespace vantrel::options {
namespace {

using testing::case_label;

TEST(OptionLayersTest, LaysLayersOverBasesAsTheCaseTableSays) {
  for (const auto& test_case : testing::option_cases("merge")) {
    const OptionsJson layer_before = test_case["layer"];
    const OptionsJson merged = merge_option_layer(test_case["base"], test_case["layer"]);
    EXPECT_EQ(merged.dump(), test_case["result"].dump()) << case_label(test_case);
    // Merging must not change the layer.
    EXPECT_EQ(test_case["layer"], layer_before) << case_label(test_case);
  }
}

TEST(OptionLayersTest, ValuesAreCopiedNotShared) {
  const auto layer = OptionsJson::parse(R"({"control": {"shortMod": ["lalt"]}})");
  OptionsJson merged = merge_option_layer(OptionsJson::object(), layer);
  merged["control"]["shortMod"].push_back("rctrl");
  EXPECT_EQ(layer["control"]["shortMod"].size(), 1u);
}

TEST(OptionLayersTest, ABaseThatIsNotAnObjectTakesTheLayersGroups) {
  const auto layer = OptionsJson::parse(R"({"video": {"a": 1}, "audio": 2})");
  EXPECT_EQ(merge_option_layer(OptionsJson::array({1}), layer), OptionsJson::parse(R"({"video": {"a": 1}})"));
  // A layer entry that is not an object is ignored, and with nothing else to take, the array base
  // comes back as it was.
  EXPECT_EQ(merge_option_layer(OptionsJson::array({1}), OptionsJson::parse(R"({"audio": 2})")), OptionsJson::array({1}));
}

}  // namespace
}  // namespace vantrel::options
