// Which font families fontconfig has, for the page's default font stacks.
#include <string>
#include <utility>

#include "shell/font_stacks.hpp"
#include "shell/fontconfig_handles.hpp"

namespace vantrel::shell {
namespace {

FcPatternPtr family_pattern(const std::string& family) {
  FcPatternPtr pattern(FcPatternCreate());
  if (pattern) FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  return pattern;
}

bool listed(FcConfig* config, const std::string& family) {
  const FcPatternPtr pattern = family_pattern(family);
  const FcObjectSetPtr objects(FcObjectSetBuild(FC_FAMILY, nullptr));
  if (!pattern || !objects) return true;
  const FcFontSetPtr fonts(FcFontList(config, pattern.get(), objects.get()));
  return !fonts || fonts->nfont > 0;
}

}  // namespace

struct FontFamilyPresence::Config {
  // A configuration read from a file is this object's own; the system's is shared with the rest of the
  // process and only borrowed.
  FcConfigPtr owned;
  FcConfig* config = nullptr;
};

FontFamilyPresence::FontFamilyPresence(const std::optional<std::filesystem::path>& config_file)
    : config_(std::make_unique<Config>()) {
  if (!config_file) {
    if (FcInit()) config_->config = FcConfigGetCurrent();
    return;
  }
  if (auto loaded = load_fontconfig_file(*config_file)) {
    config_->owned = std::move(*loaded);
    config_->config = config_->owned.get();
  }
}

FontFamilyPresence::~FontFamilyPresence() = default;

bool FontFamilyPresence::installed(std::string_view family) const {
  FcConfig* config = config_->config;
  if (config == nullptr) return true;
  const std::string name(family);
  if (listed(config, name)) return true;
  // The configuration's substitution puts the aliases it binds strongly beside the name, and the
  // families it prefers before it (as it does for "system-ui"). The web view takes the family that comes
  // first once substituted, or a strong alias.
  const FcPatternPtr pattern = family_pattern(name);
  if (!pattern || !FcConfigSubstitute(config, pattern.get(), FcMatchPattern)) return true;
  FcPatternIter iter;
  if (!FcPatternFindIter(pattern.get(), &iter, FC_FAMILY)) return false;
  const int count = FcPatternIterValueCount(pattern.get(), &iter);
  for (int i = 0; i < count; ++i) {
    FcValue value;
    FcValueBinding binding = FcValueBindingWeak;
    if (FcPatternIterGetValue(pattern.get(), &iter, i, &value, &binding) != FcResultMatch) continue;
    if ((i > 0 && binding == FcValueBindingWeak) || value.type != FcTypeString) continue;
    const std::string alias(reinterpret_cast<const char*>(value.u.s));
    if (alias != name && listed(config, alias)) return true;
  }
  return false;
}

}  // namespace vantrel::shell
