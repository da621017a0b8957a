#include "shell/font_stacks.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/ascii_text.hpp"
#include "shell/default_font_stacks.hpp"

namespace vantrel::shell {
namespace {

// The web view takes these without asking fontconfig for them by name. It looks "system-ui" and the
// "ui-" families up as it does a named family, so they are checked like one.
constexpr std::array<std::string_view, 8> kGenericFamilies{"serif",   "sans-serif", "monospace", "cursive",
                                                           "fantasy", "emoji",      "math",      "fangsong"};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

FontFamilyEntry make_entry(std::string_view text) {
  FontFamilyEntry entry{std::string(text), {}, false};
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
    // A quoted name is always a family, never a keyword; a backslash takes the next character as is.
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
      if (text[i] == '\\' && i + 2 < text.size()) ++i;
      entry.family += text[i];
    }
    return entry;
  }
  // Unquoted words name a family with single spaces between them.
  bool gap = false;
  for (char c : text) {
    if (is_space(c)) {
      gap = true;
      continue;
    }
    if (gap && !entry.family.empty()) entry.family += ' ';
    gap = false;
    entry.family += c;
  }
  entry.generic = std::ranges::find(kGenericFamilies, platform::ascii_lower(entry.family)) != kGenericFamilies.end();
  return entry;
}

}  // namespace

std::vector<FontFamilyEntry> parse_font_family_list(std::string_view list) {
  std::vector<FontFamilyEntry> entries;
  std::size_t start = 0;
  char quote = 0;
  for (std::size_t i = 0; i <= list.size(); ++i) {
    const char c = i < list.size() ? list[i] : ',';
    if (quote != 0) {
      if (c == '\\') ++i;
      else if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ',') {
      const std::string_view text = trimmed(list.substr(start, i - start));
      if (!text.empty()) entries.push_back(make_entry(text));
      start = i + 1;
    }
  }
  return entries;
}

std::string installed_font_family_list(std::string_view list, const FamilyInstalled& installed) {
  std::vector<std::string> kept;
  for (const auto& entry : parse_font_family_list(list)) {
    if (entry.generic || installed(entry.family)) kept.push_back(entry.text);
  }
  if (kept.empty()) return std::string(trimmed(list));
  return fmt::format("{}", fmt::join(kept, ", "));
}

std::string installed_font_stacks_style_sheet(const FamilyInstalled& installed) {
  // Doubled to outweigh the page's own :root rule whatever the order of the two sheets.
  return fmt::format(":root:root {{ --font-sans-default: {}; --font-mono-default: {}; }}\n",
                     installed_font_family_list(kDefaultSansFontStack, installed),
                     installed_font_family_list(kDefaultMonoFontStack, installed));
}

}  // namespace vantrel::shell
