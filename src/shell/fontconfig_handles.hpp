#pragma once

// Owning handles of fontconfig objects, and a configuration read from one file, for the font scan and
// the font stacks' presence check.
#include <expected>
#include <filesystem>
#include <string>

#include <fontconfig/fontconfig.h>

#include "shell/glib_ptr.hpp"

namespace vantrel::shell {

using FcConfigPtr = Owned<FcConfig, FcConfigDestroy>;
using FcPatternPtr = Owned<FcPattern, FcPatternDestroy>;
using FcObjectSetPtr = Owned<FcObjectSet, FcObjectSetDestroy>;
using FcFontSetPtr = Owned<FcFontSet, FcFontSetDestroy>;

// A configuration of this file alone instead of the system's, with its fonts read (tests give one that
// sees their fixture fonts only).
std::expected<FcConfigPtr, std::string> load_fontconfig_file(const std::filesystem::path& file);

}  // namespace vantrel::shell
