#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::shell {

// One entry of a CSS font-family list: its text as written and the family it names (quotes removed).
struct FontFamilyEntry {
  std::string text;
  std::string family;
  bool generic = false;

  bool operator==(const FontFamilyEntry&) const = default;
};

// The entries of a font-family list, split at the commas outside quotes; empty entries are skipped.
std::vector<FontFamilyEntry> parse_font_family_list(std::string_view list);

using FamilyInstalled = std::function<bool(std::string_view family)>;

// The list without the named families this machine has no font for. Generic families always stay, and
// a list that would lose every entry stays as it is.
std::string installed_font_family_list(std::string_view list, const FamilyInstalled& installed);

// A style sheet for the page that gives its two default font stacks only the families installed here.
// WebKitGTK looks every absent family up again for each font size and weight the page uses, which made
// the start page's first layout several times slower; the fonts drawn stay the same.
std::string installed_font_stacks_style_sheet(const FamilyInstalled& installed);

// Whether fontconfig has a font of a family, under any of its names, through an alias that binds as
// strongly as the name itself (a metric-compatible replacement) or through the family the configuration
// puts first in its place ("system-ui" prefers the desktop's font); a fallback the configuration only
// suggests does not count, as the web view does not take it either.
class FontFamilyPresence {
 public:
  // The system's configuration, or the given file instead (tests). Without a configuration every family
  // counts as installed, so nothing is left out.
  explicit FontFamilyPresence(const std::optional<std::filesystem::path>& config_file = std::nullopt);
  ~FontFamilyPresence();
  FontFamilyPresence(const FontFamilyPresence&) = delete;
  FontFamilyPresence& operator=(const FontFamilyPresence&) = delete;

  bool installed(std::string_view family) const;

 private:
  struct Config;
  std::unique_ptr<Config> config_;
};

}  // namespace vantrel::shell
