/*
 * Drops arguments that a device override makes redundant. normalize_flag_name reduces each
 * argument to a comparable flag name, and dedupe_override_flags first records every flag set by an
 * item whose option is in the override set, then copies the items in order, skipping the other
 * items that set one of those flags.
 */
#include "options/override_precedence.hpp"

#include <cstddef>
#include <set>

#include "options/option_space.hpp"

namespace vantrel::options {
namespace {

constexpr std::string_view kCustomArgsRef = "advanced.customArgs";

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<std::string_view> normalize_flag_name(std::string_view text) {
  const std::string_view word = first_option_word(text);
  const bool short_flag = word.size() >= 2 && word[0] == '-' && is_ascii_letter(word[1]);
  const bool long_flag = word.size() >= 3 && word[0] == '-' && word[1] == '-' && is_ascii_letter(word[2]);
  if (!short_flag && !long_flag) return std::nullopt;
  // Cutting at "=" makes "--max-fps=30" and "--max-fps" the same flag; a word without "=" stays
  // whole because find returns npos.
  const std::string_view name = word.substr(0, word.find('='));
  if (name == "-b") return "--video-bit-rate";
  if (name == "-m") return "--max-size";
  return name;
}

std::vector<std::string> dedupe_override_flags(std::vector<ArgItem> items, const OptionRefs& override_refs) {
  std::vector<std::string> texts;
  texts.reserve(items.size());
  if (override_refs.empty()) {
    for (auto& item : items) texts.push_back(std::move(item.text));
    return texts;
  }

  // Owned, since the item texts move out below while their flags are still looked up.
  std::set<std::string, std::less<>> winning_flags;
  // Each entry views its own item's text and is only read before that text moves out in the second
  // loop.
  std::vector<std::optional<std::string_view>> flags;
  flags.reserve(items.size());
  for (const auto& item : items) {
    flags.push_back(normalize_flag_name(item.text));
    if (flags.back() && override_refs.contains(item.ref)) winning_flags.emplace(*flags.back());
  }

  for (std::size_t i = 0; i < items.size(); ++i) {
    const bool from_override = override_refs.contains(items[i].ref);
    if (from_override || !flags[i] || !winning_flags.contains(*flags[i])) {
      texts.push_back(std::move(items[i].text));
      continue;
    }
    // A dropped custom "--max-size" followed by the custom token "800" skips both, since "800"
    // names no flag; the next item must also be custom, so another option's argument is never
    // swallowed.
    const bool takes_value = items[i].ref == kCustomArgsRef && i + 1 < items.size() &&
                             items[i + 1].ref == kCustomArgsRef && !flags[i + 1];
    if (takes_value) ++i;
  }
  return texts;
}

}  // namespace vantrel::options
