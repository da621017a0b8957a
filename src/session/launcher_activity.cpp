/*
 * Checks package names and reads adb's answers when an app is launched. is_valid_package_name
 * guards every name before it reaches the device. launcher_component takes the component out of
 * the resolve-activity output, and activity_start_failed scans the start output. Every character
 * check accepts ASCII only.
 */
#include "session/launcher_activity.hpp"

#include <algorithm>

#include "platform/ascii_text.hpp"
#include "platform/unicode_space.hpp"

namespace vantrel::session {
namespace {

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool is_package_part(std::string_view part) {
  return !part.empty() && std::ranges::all_of(part, [](char c) { return is_ascii_alnum(c) || c == '_'; });
}

bool is_class_name(std::string_view text) {
  return !text.empty() &&
         std::ranges::all_of(text, [](char c) { return is_ascii_alnum(c) || c == '$' || c == '.' || c == '_'; });
}

bool is_component(std::string_view line) {
  const auto slash = line.find('/');
  if (slash == std::string_view::npos) return false;
  // Only the first "/" splits the line, so a class part that holds another "/" fails
  // is_class_name. A class starting with "." passes, for example "com.example/.MainActivity".
  return is_valid_package_name(line.substr(0, slash)) && is_class_name(line.substr(slash + 1));
}

}  // namespace

bool is_valid_package_name(std::string_view text) {
  if (text.empty()) return false;
  for (;;) {
    const auto dot = text.find('.');
    // On the last part dot is npos, and substr(0, npos) takes the rest. An empty part, as in
    // "a..b" or "com.", fails here.
    if (!is_package_part(text.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    text.remove_prefix(dot + 1);
  }
}

std::optional<std::string> launcher_component(std::string_view resolver_output) {
  while (!resolver_output.empty()) {
    const auto end = resolver_output.find('\n');
    // Trimmed before the check, so white space around a component does not stop it from matching.
    const std::string_view line = platform::trim_unicode_whitespace(resolver_output.substr(0, end));
    if (is_component(line)) return std::string(line);
    if (end == std::string_view::npos) break;
    resolver_output.remove_prefix(end + 1);
  }
  return std::nullopt;
}

bool activity_start_failed(std::string_view start_output) {
  const std::string lower = platform::ascii_lower(start_output);
  // A plain substring search on the lowered text: the word anywhere in the output counts, inside a
  // longer word too.
  return lower.find("error") != std::string::npos || lower.find("exception") != std::string::npos;
}

}  // namespace vantrel::session
