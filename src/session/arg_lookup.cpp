/*
 * Looks up flags in scrcpy argument lists and reads decimal numbers. match_flag is the one matcher
 * behind has_arg and arg_str_value, and arg_u32_value feeds the found text through parse_u32.
 * parse_leading_u32 cuts a number out of a longer text.
 */
#include "session/arg_lookup.hpp"

#include <charconv>

#include "platform/unicode_space.hpp"

namespace vantrel::session {
namespace {

enum class Match { None, Exact, WithValue };

Match match_flag(std::string_view element, std::string_view flag) {
  if (element == flag) return Match::Exact;
  // The "=" must follow the flag at once, so "--display-idx" never matches "--display-id".
  // "--display-id=" matches with an empty value.
  if (element.size() > flag.size() && element.starts_with(flag) && element[flag.size()] == '=') {
    return Match::WithValue;
  }
  return Match::None;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool has_arg(std::span<const std::string> args, std::string_view flag) {
  for (const std::string& element : args) {
    if (match_flag(element, flag) != Match::None) return true;
  }
  return false;
}

std::optional<std::string> arg_str_value(std::span<const std::string> args, std::string_view flag) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    switch (match_flag(args[i], flag)) {
      case Match::None:
        continue;
      case Match::WithValue:
        return args[i].substr(flag.size() + 1);
      case Match::Exact:
        // The search stops at the first match even when it has no value, so a later "flag=value"
        // element is not reached.
        if (i + 1 < args.size()) return args[i + 1];
        return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<std::uint32_t> arg_u32_value(std::span<const std::string> args, std::string_view flag) {
  const auto value = arg_str_value(args, flag);
  if (!value) return std::nullopt;
  return parse_u32(*value);
}

std::vector<std::string> split_arg_tokens(std::span<const std::string> args) {
  std::vector<std::string> tokens;
  tokens.reserve(args.size());
  for (const std::string& element : args) {
    // An element made only of white space adds no tokens.
    for (std::string_view word : platform::split_unicode_whitespace(element)) tokens.emplace_back(word);
  }
  return tokens;
}

std::optional<std::uint32_t> parse_u32(std::string_view text) {
  // Requiring a leading digit turns away "+5", "-5" and " 5". from_chars then refuses overflow,
  // for example "4294967296".
  if (text.empty() || !is_ascii_digit(text.front())) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> parse_leading_u32(std::string_view text) {
  std::size_t digits = 0;
  while (digits < text.size() && is_ascii_digit(text[digits])) ++digits;
  return parse_u32(text.substr(0, digits));
}

}  // namespace vantrel::session
