#pragma once

// What this folder takes from the runtime layer (platform table, pinned version, version comparison,
// program names, the runtime directory's resolution and completeness), gathered in one place.

#include "platform/runtime_names.hpp"
#include "session/runtime_dir.hpp"
#include "session/version_compat.hpp"

namespace vantrel::download {

using platform::kAdbProgramName;
using platform::kScrcpyProgramName;
using session::compare_versions;
using session::join_missing_names;
using session::kPinnedScrcpyVersion;
using session::missing_runtime_files;
using session::platform_asset_kind;
using session::PlatformAssetKind;
using session::resolve_scrcpy_dir;
using session::usable_custom_dir;
using session::VersionOrder;

}  // namespace vantrel::download
