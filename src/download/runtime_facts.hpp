#pragma once

// What this folder takes from the runtime layer (platform table, pinned version, version comparison,
// program names, the runtime directory's resolution and completeness), gathered in one place.

#include "runtime/runtime_dir.hpp"
#include "runtime/runtime_names.hpp"
#include "runtime/version_compat.hpp"

namespace vantrel::download {

using runtime::compare_versions;
using runtime::join_missing_names;
using runtime::kAdbProgramName;
using runtime::kPinnedScrcpyVersion;
using runtime::kScrcpyProgramName;
using runtime::missing_runtime_files;
using runtime::platform_asset_kind;
using runtime::PlatformAssetKind;
using runtime::resolve_scrcpy_dir;
using runtime::usable_custom_dir;
using runtime::VersionOrder;

}  // namespace vantrel::download
