/*
 * Tests normalize_flag_name, which gives the flag a text names or none, and dedupe_override_flags.
 * The latter takes argument items, each a text with the option ref it came from, and drops items
 * outside the override refs when they set a flag that an override item also sets. A dropped custom
 * argument item takes a following flagless custom item with it, while configured items are single
 * arguments. Items from override refs stay even when they repeat a flag.
 */
#include "options/override_precedence.hpp"

#include <gtest/gtest.h>

#include "support/option_cases.hpp"

namespace vantrel::options {
namespace {

TEST(OverridePrecedenceTest, NamesFlagsAsTheCaseTableSays) {
  for (const auto& test_case : testing::option_cases("flagNames")) {
    const auto text = test_case["text"].get<std::string>();
    const auto flag = normalize_flag_name(text);
    if (test_case["flag"].is_null()) {
      EXPECT_FALSE(flag.has_value()) << test_case["text"].dump() << " named " << flag.value_or("");
    } else {
      EXPECT_EQ(flag, test_case["flag"].get<std::string>()) << test_case["text"].dump();
    }
  }
}

// Builds ArgItems in the given order from pairs of text and ref.
std::vector<ArgItem> items(std::initializer_list<std::pair<const char*, const char*>> texts_and_refs) {
  std::vector<ArgItem> list;
  for (const auto& [text, ref] : texts_and_refs) list.push_back({text, ref});
  return list;
}

TEST(OverridePrecedenceTest, ADroppedCustomFlagAtTheEndTakesNothingElse) {
  // The custom --max-size is dropped because the override sets the same flag as -m; being last, it
  // has no value item to take along.
  const auto list = items({{"-m 800", "video.maxSize"}, {"--no-audio", "audio.audioOff"}, {"--max-size", "advanced.customArgs"}});
  EXPECT_EQ(dedupe_override_flags(list, {"video.maxSize"}), (std::vector<std::string>{"-m 800", "--no-audio"}));
}

TEST(OverridePrecedenceTest, OnlyCustomFlagsTakeTheirValueAlong) {
  // A configured flag item is a single argument; the flagless item after it belongs to another option.
  const auto list = items({{"--max-size=5", "advanced.customArgs"}, {"x", "advanced.customArgs"},
                           {"-m 1024", "video.maxSize"}, {"y", "advanced.customArgs"}, {"--max-size=9", "window.windowTitle"}});
  // The custom --max-size=5 takes x with it and -m 1024 is dropped alone, while y stays because it
  // follows a configured item.
  EXPECT_EQ(dedupe_override_flags(list, {"window.windowTitle"}),
            (std::vector<std::string>{"y", "--max-size=9"}));
}

TEST(OverridePrecedenceTest, OverrideItemsStayEvenWhenTheySetTheSameFlagTwice) {
  const auto list = items({{"--max-fps=60", "video.maxFps"}, {"--max-fps=30", "advanced.customArgs"},
                           {"--max-fps=20", "advanced.customArgs"}});
  // Both custom items come from an override ref, so both stay, while the configured --max-fps=60
  // is dropped.
  EXPECT_EQ(dedupe_override_flags(list, {"advanced.customArgs"}),
            (std::vector<std::string>{"--max-fps=30", "--max-fps=20"}));
}

}  // namespace
}  // namespace vantrel::options
