/*
 * Scans UTF-8 option text one code point at a time, with a fast path for ASCII bytes. The trim,
 * contains and first-word answers all come from the same space test on each code point. Each byte
 * that does not decode counts as one non-space byte.
 */
#include "options/option_space.hpp"

#include <cstddef>

#include "platform/unicode_space.hpp"
#include "platform/utf8_text.hpp"

namespace vantrel::options {
namespace {

constexpr char32_t kByteOrderMark = 0xFEFF;

struct CodePointAt {
  std::size_t length;
  bool space;
};

CodePointAt code_point_at(std::string_view text, std::size_t at) {
  // Option texts are mostly ASCII, which needs no decoding.
  const auto byte = static_cast<unsigned char>(text[at]);
  // ASCII white space is the blank and tab through carriage return, the same set Unicode
  // White_Space has below 0x80.
  if (byte < 0x80) return {1, byte == ' ' || (byte >= '\t' && byte <= '\r')};
  const auto decoded = platform::decode_utf8_at(text, at);
  if (!decoded) return {1, false};
  return {decoded->length, is_option_space(decoded->code_point)};
}

}  // namespace

bool is_option_space(char32_t code_point) {
  return code_point == kByteOrderMark || platform::is_unicode_whitespace(code_point);
}

std::string_view trim_option_space(std::string_view text) {
  // begin marks the first non-space code point, and end the byte just past the last one.
  std::size_t begin = std::string_view::npos;
  std::size_t end = 0;
  for (std::size_t at = 0; at < text.size();) {
    const auto point = code_point_at(text, at);
    if (!point.space) {
      if (begin == std::string_view::npos) begin = at;
      end = at + point.length;
    }
    at += point.length;
  }
  // Empty or all-space text gives an empty view at the start of the text.
  if (begin == std::string_view::npos) return text.substr(0, 0);
  return text.substr(begin, end - begin);
}

bool contains_option_space(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto point = code_point_at(text, at);
    if (point.space) return true;
    at += point.length;
  }
  return false;
}

std::string_view first_option_word(std::string_view text) {
  std::size_t begin = std::string_view::npos;
  for (std::size_t at = 0; at < text.size();) {
    const auto point = code_point_at(text, at);
    // A space ends the word only once the word has begun, so leading spaces are skipped.
    if (point.space && begin != std::string_view::npos) return text.substr(begin, at - begin);
    if (!point.space && begin == std::string_view::npos) begin = at;
    at += point.length;
  }
  if (begin == std::string_view::npos) return text.substr(0, 0);
  return text.substr(begin);
}

}  // namespace vantrel::options
