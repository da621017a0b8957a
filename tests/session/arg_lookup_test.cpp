/*
 * Checks the argument lookups. A flag matches an element exactly, or as the prefix of "flag=",
 * case-sensitively. The value comes from the first match in either form. Numbers are read strictly
 * as unsigned 32-bit. split_arg_tokens splits each element at whitespace, and parse_leading_u32
 * reads the digits at the start of a string.
 */
#include "session/arg_lookup.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantrel::session {
namespace {

using Args = std::vector<std::string>;

TEST(ArgLookup, FindsAFlagInEitherFormAndNothingElse) {
  EXPECT_TRUE(has_arg(Args{"--window-x=100"}, "--window-x"));
  EXPECT_TRUE(has_arg(Args{"--no-audio", "--window-x", "5"}, "--window-x"));
  // An empty value after "=" still counts as the flag being present.
  EXPECT_TRUE(has_arg(Args{"--window-x="}, "--window-x"));
  EXPECT_FALSE(has_arg(Args{"--window-xy=1"}, "--window-x"));
  EXPECT_FALSE(has_arg(Args{"--Window-X=1"}, "--window-x"));
  EXPECT_FALSE(has_arg(Args{"x--window-x"}, "--window-x"));
  EXPECT_FALSE(has_arg(Args{}, "--window-x"));
}

TEST(ArgLookup, TakesTheValueOfTheFirstMatchWhicheverFormItHas) {
  struct Case {
    Args args;
    std::optional<std::string> value;
  };
  // A flag at the end with no following element gives nothing, while "--crop=" gives an empty
  // string. Later matches never override the first.
  const std::vector<Case> cases = {
      {{"--crop=1:2:0:0"}, "1:2:0:0"},
      {{"--crop", "1:2:0:0"}, "1:2:0:0"},
      {{"--crop"}, std::nullopt},
      {{"--crop="}, ""},
      {{"--crop", "a", "--crop=b"}, "a"},
      {{"--crop=b", "--crop", "a"}, "b"},
      {{"--cropped=1"}, std::nullopt},
      {{"--no-audio"}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(arg_str_value(c.args, "--crop"), c.value) << c.args.front();
  }
}

TEST(ArgLookup, ReadsNumbersWithoutTrimmingOrSigns) {
  EXPECT_EQ(arg_u32_value(Args{"--max-size=1024"}, "--max-size"), 1024u);
  // 4294967295 is the largest unsigned 32-bit value, so one more is rejected rather than wrapped.
  // Blanks, signs and suffixes are rejected too.
  EXPECT_EQ(arg_u32_value(Args{"--max-size", "4294967295"}, "--max-size"), 4294967295u);
  EXPECT_EQ(arg_u32_value(Args{"--max-size=4294967296"}, "--max-size"), std::nullopt);
  EXPECT_EQ(arg_u32_value(Args{"--max-size= 1024"}, "--max-size"), std::nullopt);
  EXPECT_EQ(arg_u32_value(Args{"--max-size=+1024"}, "--max-size"), std::nullopt);
  EXPECT_EQ(arg_u32_value(Args{"--max-size=-1"}, "--max-size"), std::nullopt);
  EXPECT_EQ(arg_u32_value(Args{"--max-size=1024px"}, "--max-size"), std::nullopt);
  EXPECT_EQ(arg_u32_value(Args{"--max-size"}, "--max-size"), std::nullopt);
}

TEST(ArgLookup, SplitsElementsAtWhiteSpaceIntoTokens) {
  // Tabs split like spaces, and elements that are empty or only whitespace disappear.
  EXPECT_EQ(split_arg_tokens(Args{"--max-size 1024", "--no-audio", "  -m\t800  ", ""}),
            (Args{"--max-size", "1024", "--no-audio", "-m", "800"}));
  // The ideographic space U+3000 counts as whitespace.
  EXPECT_EQ(split_arg_tokens(Args{"--window-title=a\u3000b"}), (Args{"--window-title=a", "b"}));
}

TEST(ArgLookup, ReadsLeadingDigits) {
  // Reading stops at the first non-digit, so "1080," gives 1080. A string must start with a digit,
  // and a digit run that overflows gives nothing.
  EXPECT_EQ(parse_leading_u32("1080,"), 1080u);
  EXPECT_EQ(parse_leading_u32("2400"), 2400u);
  EXPECT_EQ(parse_leading_u32("x1080"), std::nullopt);
  EXPECT_EQ(parse_leading_u32(""), std::nullopt);
  EXPECT_EQ(parse_leading_u32("99999999999,"), std::nullopt);
}

}  // namespace
}  // namespace vantrel::session
