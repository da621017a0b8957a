#pragma once

// What this folder takes from the runtime layer (platform table, pinned version, version comparison),
// gathered in one place.

#include "runtime/runtime_dir.hpp"
#include "runtime/version_compat.hpp"

namespace vantrel::download {

using runtime::compare_versions;
using runtime::kPinnedScrcpyVersion;
using runtime::platform_asset_kind;
using runtime::PlatformAssetKind;
using runtime::VersionOrder;

}  // namespace vantrel::download
