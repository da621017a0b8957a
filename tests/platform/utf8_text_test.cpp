#include "platform/utf8_text.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace vantrel::platform {
namespace {

// U+FFFD as UTF-8, a macro so that it joins neighbouring literals.
#define FFFD "\xEF\xBF\xBD"

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubsequence) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" FFFD "b"},
      {"\xC0\xAF", FFFD FFFD},  // overlong lead bytes are never valid
      {"\xE0\x80\x80", FFFD FFFD FFFD},  // overlong three-byte form
      {"\xED\xA0\x80", FFFD FFFD FFFD},  // surrogate
      {"\xF0\x9F\x98", FFFD},  // truncated at the end: one replacement
      {"\xF0\x9F\x98" "x", FFFD "x"},  // truncated before a valid byte, which is kept
      {"\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},  // above U+10FFFF
      {"\xE4\xB8" "\xE4\xB8\xAD", FFFD "\xE4\xB8\xAD"},
      {std::string("\0x", 2), std::string("\0x", 2)},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(utf8_lossy(input), expected) << ::testing::PrintToString(input);
    EXPECT_TRUE(is_valid_utf8(utf8_lossy(input)));
    EXPECT_EQ(is_valid_utf8(input), input == expected) << ::testing::PrintToString(input);
  }
}

TEST(DebugQuoted, EscapesQuotesBackslashesAndControls) {
  EXPECT_EQ(debug_quoted("OKAY"), "\"OKAY\"");
  EXPECT_EQ(debug_quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(debug_quoted(std::string("\t\r\n\0", 4)), "\"\\t\\r\\n\\0\"");
  EXPECT_EQ(debug_quoted("\x01\x1b\x7f"), "\"\\u{1}\\u{1b}\\u{7f}\"");
  EXPECT_EQ(debug_quoted("\xC2\x85"), "\"\\u{85}\"");
  EXPECT_EQ(debug_quoted("\xFF\xE4\xB8\xAD"), "\"" FFFD "\xE4\xB8\xAD\"");
}

}  // namespace
}  // namespace vantrel::platform
