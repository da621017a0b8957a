#pragma once

#include <array>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantrel::shell {

// One font family the interface may offer in its font pickers.
struct SystemFont {
  std::string family;
  // Every name of the family after clean-up, the family name first.
  std::vector<std::string> aliases;
  bool monospaced = false;

  bool operator==(const SystemFont&) const = default;
};

// Keys in the order family, aliases, monospaced.
void to_json(nlohmann::ordered_json& out, const SystemFont& font);

// One family as the scan found it: its names (the English name first when it has one) and whether its
// regular face draws "i" and "W" with the same advance.
struct FontCandidate {
  std::vector<std::string> names;
  bool monospaced = false;
};

// Lower-case fragments of family names that mark symbol and icon fonts; such families are left out.
inline constexpr std::array<std::string_view, 17> kSymbolFontMarkers{
    "wingdings",   "webdings",          "marlett",       "dingbat",     "symbol",
    "emoji",       "mdl2",              "fluent icons",  "material icons",
    "font awesome", "lastresort",       "bookshelf",     "hololens",    "noto music",
    "noto sans symbols", "apple symbols", "segoe ui historic"};

// Trims white space, drops empty names, names with control characters and names equal (after Unicode
// lower-casing) to one kept before; keeps the input order.
std::vector<std::string> clean_font_family_names(const std::vector<std::string>& names);
// Order of family names: by their Unicode lower-case forms, compared as UTF-8 bytes.
bool font_name_less(std::string_view a, std::string_view b);
// True when the texts differ after folding ASCII A-Z to lower case.
bool differs_ignoring_case(std::string_view a, std::string_view b);

// One name of a family as the system lists it, with the language it is given in (may be empty).
struct LocalizedName {
  std::string text;
  std::string language;
};

// The family's names as valid UTF-8 (a broken sequence becomes U+FFFD) in the system's order, its
// first English name ("en" or "en-us", any letter case) moved to the front in place of every name equal
// to it ignoring ASCII case. Without an English name the order stays: the first name leads.
std::vector<std::string> ordered_family_names(const std::vector<LocalizedName>& names);

// Drops vertical-writing, hidden, symbol and icon families, merges families whose names differ only in
// letter case and sorts the result with font_name_less.
std::vector<SystemFont> merge_font_candidates(const std::vector<FontCandidate>& candidates);

struct FontScanOptions {
  // A fontconfig configuration file to read instead of the system's.
  std::optional<std::filesystem::path> config_file;
};

// Reads the installed font families through fontconfig (blocking; run it off the main thread).
std::expected<std::vector<SystemFont>, std::string> enumerate_system_fonts(const FontScanOptions& options = {});

// The list of the last successful scan, kept for the rest of the process.
class SystemFontCache {
 public:
  std::optional<std::vector<SystemFont>> get() const;
  void put(std::vector<SystemFont> fonts);

 private:
  mutable std::mutex mutex_;
  std::optional<std::vector<SystemFont>> fonts_;
};

using FontScan = std::function<std::expected<std::vector<SystemFont>, std::string>()>;

// The font list for the interface: the cached list unless refresh is asked for or nothing is cached,
// otherwise a new scan that replaces the cache when it succeeds. Logs under "fonts".
std::expected<std::vector<SystemFont>, std::string> list_system_fonts(SystemFontCache& cache, bool refresh,
                                                                      const FontScan& scan);

// The answer (also logged) when the scan's blocking work could not be joined.
std::string font_scan_join_failure(std::string_view cause);

}  // namespace vantrel::shell
