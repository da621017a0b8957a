/*
 * Checks option texts against the formats named in the option table, with small ASCII scanners
 * that split at separators and read digit runs with from_chars. A switch picks one checker for
 * each format.
 */
#include "options/option_formats.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

#include "options/option_space.hpp"
#include "platform/ascii_text.hpp"

namespace vantrel::options {
namespace {

bool is_hex_digit(char c) { return platform::is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Empty text is not a digit run, so "1::2:3" fails the crop check.
bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), platform::is_ascii_digit);
}

// Keeps empty parts: "a::b" gives "a", "" and "b", and text without the separator gives itself as
// the only part.
std::vector<std::string_view> split_at(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// An unsigned decimal integer of the given type; nothing when it does not fit.
template <typename Unsigned>
std::optional<Unsigned> read_unsigned(std::string_view digits) {
  Unsigned value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

bool is_crop(std::string_view text) {
  const auto parts = split_at(text, ':');
  // The offsets only need to be digits; their size is never read.
  if (parts.size() != 4 || !std::all_of(parts.begin(), parts.end(), all_digits)) return false;
  const auto width = read_unsigned<std::uint64_t>(parts[0]);
  const auto height = read_unsigned<std::uint64_t>(parts[1]);
  // A width or height too long for 64 bits gives no value and is read as 0, so it fails just as 0
  // does; "1920:1080:0:0" passes.
  return width.value_or(0) > 0 && height.value_or(0) > 0;
}

// "digits x digits", the rest of the text after it returned through `rest`.
bool starts_with_size(std::string_view text, std::string_view& rest) {
  // Only a lowercase x separates, at its first occurrence, so "1920X1080" fails.
  const auto x_at = text.find('x');
  if (x_at == std::string_view::npos || !all_digits(text.substr(0, x_at))) return false;
  rest = text.substr(x_at + 1);
  const auto height_end = std::find_if_not(rest.begin(), rest.end(), platform::is_ascii_digit);
  // At least one height digit must follow the x.
  if (height_end == rest.begin()) return false;
  rest.remove_prefix(static_cast<std::size_t>(height_end - rest.begin()));
  return true;
}

bool is_size(std::string_view text) {
  std::string_view rest;
  return starts_with_size(text, rest) && rest.empty();
}

bool is_new_display(std::string_view text) {
  std::string_view rest;
  if (!starts_with_size(text, rest)) return false;
  // A slash needs digits after it: "1920x1080/240" passes and "1920x1080/" does not.
  return rest.empty() || (rest.front() == '/' && all_digits(rest.substr(1)));
}

bool is_colour(std::string_view text) {
  return text.size() == 7 && text.front() == '#' && std::all_of(text.begin() + 1, text.end(), is_hex_digit);
}

// A lone port is read as both start and end, since front and back are then the same part: "27183"
// is the range 27183 to 27183.
bool is_port_range(std::string_view text) {
  const auto parts = split_at(text, ':');
  if (parts.size() > 2 || !std::all_of(parts.begin(), parts.end(), all_digits)) return false;
  // A part too long for 32 bits reads as 0, which no port range accepts.
  const std::uint32_t start = read_unsigned<std::uint32_t>(parts.front()).value_or(0);
  const std::uint32_t end = read_unsigned<std::uint32_t>(parts.back()).value_or(0);
  const auto is_port = [](std::uint32_t port) { return port >= 1 && port <= 65535; };
  return is_port(start) && is_port(end) && end >= start;
}

bool has_paired_quotes(std::string_view text) {
  // Only the counts matter, not where the quotes stand or how they nest.
  const auto singles = std::count(text.begin(), text.end(), '\'');
  const auto doubles = std::count(text.begin(), text.end(), '"');
  return singles % 2 == 0 && doubles % 2 == 0;
}

}  // namespace

bool matches_option_format(OptionFormat format, std::string_view text) {
  switch (format) {
    case OptionFormat::kNone: return true;
    case OptionFormat::kCrop: return is_crop(text);
    case OptionFormat::kNewDisplay: return is_new_display(text);
    case OptionFormat::kSize: return is_size(text);
    case OptionFormat::kColour: return is_colour(text);
    case OptionFormat::kPort: return is_port_range(text);
    case OptionFormat::kNoSpace: return !contains_option_space(text);
    case OptionFormat::kPairedQuotes: return has_paired_quotes(text);
    // Relies on the caller passing non-empty text.
    case OptionFormat::kAbsolutePath: return text.front() == '/';
  }
  // Reached only by a value outside the listed enumerators, and such a value passes.
  return true;
}

}  // namespace vantrel::options
