/*
 * Checks split_custom_args, which turns a custom argument text into tokens, in three ways: against
 * a shared case table, with bytes that are not valid UTF-8 inside plain and quoted tokens, and on
 * about a mebibyte of repeated text to show it copes with size and keeps quoting intact.
 */
#include "options/custom_args.hpp"

#include <gtest/gtest.h>

#include "support/option_cases.hpp"

namespace vantrel::options {
namespace {

TEST(CustomArgsTest, SplitsAsTheCaseTableSays) {
  for (const auto& test_case : testing::option_cases("splitCustomArgs")) {
    const auto text = test_case["text"].get<std::string>();
    EXPECT_EQ(split_custom_args(text), testing::json_strings(test_case["tokens"])) << test_case["text"].dump();
  }
}

TEST(CustomArgsTest, KeepsInvalidUtf8BytesInsideTokens) {
  EXPECT_EQ(split_custom_args("a\xFF b\xC2"), (std::vector<std::string>{"a\xFF", "b\xC2"}));
  // An unfinished multibyte sequence inside single quotes still becomes one token with the quotes
  // removed, and it does not swallow the next token.
  EXPECT_EQ(split_custom_args("'\xE3\x80' x"), (std::vector<std::string>{"\xE3\x80", "x"}));
}

TEST(CustomArgsTest, SplitsAMebibyteOfText) {
  const std::string unit = "--max-size 1024 'a b' ";
  std::string text;
  while (text.size() < (1u << 20)) text += unit;
  const auto tokens = split_custom_args(text);
  ASSERT_EQ(tokens.size() % 3, 0u);
  // Each unit yields three tokens, and the loop only ever adds whole units, so the token count is
  // the number of units times three.
  EXPECT_EQ(tokens.size(), text.size() / unit.size() * 3);
  EXPECT_EQ(tokens[2], "a b");
  EXPECT_EQ(tokens.back(), "a b");
}

}  // namespace
}  // namespace vantrel::options
