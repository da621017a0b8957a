#include "platform/unicode_space.hpp"

#include <string>

#include <gtest/gtest.h>

namespace vantrel::platform {
namespace {

TEST(UnicodeSpaceTest, TrimsWhiteSpaceCodePointsAtBothEnds) {
  const std::pair<std::string, std::string> cases[] = {
      {"  a b  ", "a b"},
      {"\t\r\n\v\fx\x20", "x"},
      {"\xE3\x80\x80\xE6\xB5\x8B\xE8\xAF\x95\xE3\x80\x80", "\xE6\xB5\x8B\xE8\xAF\x95"},  // ideographic spaces
      {"\xC2\xA0x\xC2\x85", "x"},                                                            // NBSP, NEL
      {"\xE2\x80\x80x\xE2\x80\xA8\xE2\x80\xAF", "x"},                                        // U+2000, 2028, 202F
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // zero-width space is not White_Space
      {" \xFF ", "\xFF"},                                          // invalid bytes stay
      {" \xA0", "\xA0"},                                           // a lone continuation byte is no space
      {"x \xE3\x80", "x \xE3\x80"},                                // a cut sequence at the end stays
      {"\xC0\xA0x\xE0\x80\xA0", "\xC0\xA0x\xE0\x80\xA0"},  // overlong blanks are no space
      {"   ", ""},
      {"", ""},
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim_unicode_whitespace(text), trimmed) << text;
}

TEST(UnicodeSpaceTest, SplitsWordsAtAnyWhiteSpace) {
  using Words = std::vector<std::string_view>;
  EXPECT_EQ(split_unicode_whitespace("  scrcpy\t5.0.1 \xE3\x80\x80<url>\r"), Words({"scrcpy", "5.0.1", "<url>"}));
  EXPECT_EQ(split_unicode_whitespace("a\xFF b"), Words({"a\xFF", "b"}));
  EXPECT_EQ(split_unicode_whitespace("R58M\xC0\xA0" "device"), Words({"R58M\xC0\xA0" "device"}));
  EXPECT_EQ(split_unicode_whitespace(" \xC2\xA0 "), Words());
}

}  // namespace
}  // namespace vantrel::platform
