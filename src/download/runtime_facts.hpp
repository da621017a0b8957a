#pragma once

// What this folder takes from the runtime layer (platform table, pinned version, version comparison),
// gathered in one place.

#include "session/runtime_dir.hpp"
#include "session/version_compat.hpp"

namespace vantrel::download {

using session::compare_versions;
using session::kPinnedScrcpyVersion;
using session::platform_asset_kind;
using session::PlatformAssetKind;
using session::VersionOrder;

}  // namespace vantrel::download
