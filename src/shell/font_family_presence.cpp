// Which font families fontconfig has, for the page's default font stacks.
#include <memory>
#include <string>

#include <fontconfig/fontconfig.h>

#include "shell/font_stacks.hpp"

namespace vantrel::shell {
namespace {

struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct ObjectSetDeleter {
  void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
struct FontSetDeleter {
  void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

Pattern family_pattern(const std::string& family) {
  Pattern pattern(FcPatternCreate());
  if (pattern) FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  return pattern;
}

bool listed(FcConfig* config, const std::string& family) {
  const Pattern pattern = family_pattern(family);
  const std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
  if (!pattern || !objects) return true;
  const std::unique_ptr<FcFontSet, FontSetDeleter> fonts(FcFontList(config, pattern.get(), objects.get()));
  return !fonts || fonts->nfont > 0;
}

}  // namespace

struct FontFamilyPresence::Config {
  FcConfig* config = nullptr;
  // Only a configuration loaded here is destroyed here; the system's is shared with the rest of the
  // process.
  bool owned = false;

  ~Config() {
    if (owned) FcConfigDestroy(config);
  }
};

FontFamilyPresence::FontFamilyPresence(const std::optional<std::filesystem::path>& config_file)
    : config_(std::make_unique<Config>()) {
  if (!config_file) {
    if (FcInit()) config_->config = FcConfigGetCurrent();
    return;
  }
  FcConfig* config = FcConfigCreate();
  const std::string file = config_file->string();
  if (config != nullptr && FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue) &&
      FcConfigBuildFonts(config)) {
    config_->config = config;
    config_->owned = true;
  } else if (config != nullptr) {
    FcConfigDestroy(config);
  }
}

FontFamilyPresence::~FontFamilyPresence() = default;

bool FontFamilyPresence::installed(std::string_view family) const {
  FcConfig* config = config_->config;
  if (config == nullptr) return true;
  const std::string name(family);
  if (listed(config, name)) return true;
  // The configuration's substitution puts the aliases it binds strongly beside the name.
  const Pattern pattern = family_pattern(name);
  if (!pattern || !FcConfigSubstitute(config, pattern.get(), FcMatchPattern)) return true;
  FcPatternIter iter;
  if (!FcPatternFindIter(pattern.get(), &iter, FC_FAMILY)) return false;
  const int count = FcPatternIterValueCount(pattern.get(), &iter);
  for (int i = 0; i < count; ++i) {
    FcValue value;
    FcValueBinding binding = FcValueBindingWeak;
    if (FcPatternIterGetValue(pattern.get(), &iter, i, &value, &binding) != FcResultMatch) continue;
    if (binding == FcValueBindingWeak || value.type != FcTypeString) continue;
    const std::string alias(reinterpret_cast<const char*>(value.u.s));
    if (alias != name && listed(config, alias)) return true;
  }
  return false;
}

}  // namespace vantrel::shell
