#pragma once

// Owning handles of fontconfig objects, and a configuration read from one file, for the font scan and
// the font stacks' presence check.
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include <fontconfig/fontconfig.h>

namespace vantrel::shell {

struct FcConfigDeleter {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct FcPatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct FcObjectSetDeleter {
  void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
struct FcFontSetDeleter {
  void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
using FcConfigPtr = std::unique_ptr<FcConfig, FcConfigDeleter>;
using FcPatternPtr = std::unique_ptr<FcPattern, FcPatternDeleter>;
using FcObjectSetPtr = std::unique_ptr<FcObjectSet, FcObjectSetDeleter>;
using FcFontSetPtr = std::unique_ptr<FcFontSet, FcFontSetDeleter>;

// A configuration of this file alone instead of the system's, with its fonts read (tests give one that
// sees their fixture fonts only).
std::expected<FcConfigPtr, std::string> load_fontconfig_file(const std::filesystem::path& file);

}  // namespace vantrel::shell
