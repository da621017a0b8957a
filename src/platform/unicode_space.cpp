/*
 * Classifies code points as Unicode white space and walks UTF-8 text with decode_utf8_at to trim
 * or split it. Both walkers treat a byte that does not begin a well-formed sequence as non-space,
 * so invalid bytes stay inside the trimmed text or the words.
 */
#include "platform/unicode_space.hpp"

#include <cstddef>
#include <optional>

#include "platform/utf8_text.hpp"

namespace vantrel::platform {

bool is_unicode_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto decoded = decode_utf8_at(text, begin);
    if (!decoded || !is_unicode_whitespace(decoded->code_point)) break;
    begin += decoded->length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last sequence (at most four bytes).
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    auto decoded = decode_utf8_at(text, start);
    // The backward step can land on a sequence that does not end exactly at end, such as a lone
    // continuation byte after text that is not white space. The length check stops trimming there,
    // so the result is never cut in the middle of a sequence.
    if (!decoded || start + decoded->length != end || !is_unicode_whitespace(decoded->code_point)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_unicode_whitespace(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t word_start = std::string_view::npos;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto decoded = decode_utf8_at(text, pos);
    // An invalid byte advances by one and counts as non-space, so a stray byte becomes part of the
    // word it sits in.
    std::size_t length = decoded ? decoded->length : 1;
    bool space = decoded && is_unicode_whitespace(decoded->code_point);
    if (space && word_start != std::string_view::npos) {
      words.push_back(text.substr(word_start, pos - word_start));
      word_start = std::string_view::npos;
    } else if (!space && word_start == std::string_view::npos) {
      word_start = pos;
    }
    pos += length;
  }
  if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
  return words;
}

}  // namespace vantrel::platform
