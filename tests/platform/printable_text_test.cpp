/*
 * Table test for printable_text. Readable text, multi-byte characters included, passes unchanged,
 * and control bytes become backslash escapes. Each invalid byte or cut-off sequence becomes one
 * replacement sequence, so two bad bytes give two.
 */
#include "platform/printable_text.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantrel::platform {
namespace {

TEST(PrintableText, EscapesControlCharactersAndReplacesBrokenBytes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"plain text 设置 😀", "plain text 设置 😀"},
      {"two\nlines\r\n", "two\\nlines\\r\\n"},
      {"tab\there", "tab\\there"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {"del\x7f", "del\\x7f"},
      {"next\xc2\x85line", "next\\u{85}line"},
      {"bad \xff\xfe end", "bad \xEF\xBF\xBD\xEF\xBF\xBD end"},
      {"cut \xe8\xae", "cut \xEF\xBF\xBD"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(printable_text(c.in), c.out) << c.out;
}

}  // namespace
}  // namespace vantrel::platform
