/*
 * Turns the names a font scan reports into the deduplicated, sorted family list the interface
 * shows, and caches the last successful scan. Unicode lower-casing through GLib gives the identity
 * and sort key of a family. ASCII-only case folding compares aliases and language tags.
 * merge_font_candidates relies on clean_font_family_names having removed empty and duplicate
 * names, and list_system_fonts links the scan callback, the logs and SystemFontCache.
 */
#include "shell/system_fonts.hpp"

#include <algorithm>
#include <map>
#include <memory>

#include <fmt/format.h>
#include <glib.h>

#include "config/logger.hpp"
#include "config/config_normalize.hpp"
#include "platform/utf8_text.hpp"
#include "shell/glib_ptr.hpp"

namespace vantrel::shell {
namespace {

constexpr std::string_view kLogTarget = "fonts";

// Full Unicode lower-casing (final sigma included); invalid bytes become U+FFFD first.
std::string unicode_lower(std::string_view text) {
  // The length is passed explicitly, so text need not be NUL-terminated. The valid copy is, which
  // lets g_utf8_strdown take -1.
  GOwned<gchar> valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  GOwned<gchar> lower(g_utf8_strdown(valid.get(), -1));
  return std::string(lower.get());
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Vertical-writing ("@") and hidden (".") families. Cleaned names are never empty.
bool is_hidden_family(std::string_view family) {
  return family.empty() || family.front() == '@' || family.front() == '.';
}

bool is_symbol_family(std::string_view family) {
  // Substring match on the lower-case form: "Segoe UI Emoji" becomes "segoe ui emoji", which
  // contains "emoji", so the family is dropped.
  const std::string lower = unicode_lower(family);
  return std::ranges::any_of(kSymbolFontMarkers,
                             [&](std::string_view marker) { return lower.find(marker) != std::string::npos; });
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const SystemFont& font) {
  out = nlohmann::ordered_json::object();
  out["family"] = font.family;
  out["aliases"] = font.aliases;
  out["monospaced"] = font.monospaced;
}

std::vector<std::string> clean_font_family_names(const std::vector<std::string>& names) {
  std::vector<std::string> kept;
  std::vector<std::string> kept_lower;
  for (const auto& name : names) {
    // Trimmed; none when empty or holding a control character.
    std::optional<std::string> trimmed = config::normalize_font_name(name);
    if (!trimmed) continue;
    std::string lower = unicode_lower(*trimmed);
    // A linear search over the names already kept. Given " Arial ", "ARIAL" and "", only "Arial"
    // survives: the second has the same lower-case key and the third is empty.
    if (std::ranges::find(kept_lower, lower) != kept_lower.end()) continue;
    kept.push_back(std::move(*trimmed));
    kept_lower.push_back(std::move(lower));
  }
  return kept;
}

// Both sides are lower-cased again on every call; std::string comparison then orders by bytes.
bool font_name_less(std::string_view a, std::string_view b) { return unicode_lower(a) < unicode_lower(b); }

bool differs_ignoring_case(std::string_view a, std::string_view b) {
  // ranges::equal also compares lengths. Only A-Z fold, so "É" and "é" count as different.
  return !std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::vector<std::string> ordered_family_names(const std::vector<LocalizedName>& names) {
  std::vector<std::string> texts;
  texts.reserve(names.size());
  for (const auto& name : names) texts.push_back(platform::utf8_lossy(name.text));
  const auto english = std::ranges::find_if(names, [](const LocalizedName& name) {
    // The tag must be exactly "en" or "en-us" in some case; "en-GB" does not count.
    return !differs_ignoring_case(name.language, "en") || !differs_ignoring_case(name.language, "en-us");
  });
  if (english == names.end()) return texts;
  // Copied before erasing, because the erase also removes the English name itself. For names
  // [("Arial","fr"), ("ARIAL","en"), ("Foo","")] the primary is "ARIAL", both Arial spellings are
  // erased and the result is ["ARIAL","Foo"].
  const std::string primary = texts[static_cast<std::size_t>(english - names.begin())];
  std::erase_if(texts, [&](const std::string& text) { return !differs_ignoring_case(text, primary); });
  texts.insert(texts.begin(), primary);
  return texts;
}

std::vector<SystemFont> merge_font_candidates(const std::vector<FontCandidate>& candidates) {
  std::map<std::string, SystemFont> by_key;
  for (const auto& candidate : candidates) {
    std::vector<std::string> names = clean_font_family_names(candidate.names);
    if (names.empty()) continue;
    const std::string& family = names.front();
    // Only the first cleaned name is tested, so a symbol marker that appears only in an alias does
    // not drop the family.
    if (is_hidden_family(family) || is_symbol_family(family)) continue;

    // The first candidate with a given key sets the family and its alias order; later ones only
    // add.
    auto [entry, added] = by_key.try_emplace(unicode_lower(names.front()));
    SystemFont& font = entry->second;
    if (added) {
      font = SystemFont{names.front(), names, candidate.monospaced};
      continue;
    }
    // A family counts as monospaced if any merged candidate reported it so.
    font.monospaced = font.monospaced || candidate.monospaced;
    for (auto& name : names) {
      const bool known = std::ranges::any_of(
          font.aliases, [&](const std::string& alias) { return !differs_ignoring_case(alias, name); });
      if (!known) font.aliases.push_back(std::move(name));
    }
  }

  // The map is ordered by the lower-case key, which is exactly font_name_less.
  std::vector<SystemFont> fonts;
  fonts.reserve(by_key.size());
  for (auto& [key, font] : by_key) fonts.push_back(std::move(font));
  return fonts;
}

std::optional<std::vector<SystemFont>> SystemFontCache::get() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so the caller's list is not affected by a later put.
  return fonts_;
}

void SystemFontCache::put(std::vector<SystemFont> fonts) {
  std::lock_guard lock(mutex_);
  fonts_ = std::move(fonts);
}

std::expected<std::vector<SystemFont>, std::string> list_system_fonts(SystemFontCache& cache, bool refresh,
                                                                      const FontScan& scan) {
  if (!refresh) {
    // An empty cache, meaning no scan has succeeded yet, falls through to a scan even without
    // refresh.
    if (auto cached = cache.get()) return std::move(*cached);
  }
  auto scanned = scan();
  if (!scanned) {
    config::log_error(kLogTarget, fmt::format("读取本机字体失败：{}", scanned.error()));
    // A failed scan is logged and returned and the cache keeps its previous list.
    return std::unexpected(scanned.error());
  }
  config::log_info(kLogTarget, fmt::format("已读取 {} 个界面可用字体族", scanned->size()));
  // The cache gets a copy; the scanned list itself is returned to the caller.
  cache.put(*scanned);
  return scanned;
}

std::string font_scan_join_failure(std::string_view cause) {
  // The same text is logged and returned, so the interface shows what the log records.
  std::string message = fmt::format("字体扫描任务失败：{}", cause);
  config::log_error(kLogTarget, message);
  return message;
}

}  // namespace vantrel::shell
