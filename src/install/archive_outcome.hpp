#pragma once

#include <string_view>

#include "install/install_outcome.hpp"
#include "install/install_records.hpp"

namespace vantrel::install {

// The answer for a downloaded archive: its version, asset, channel URL and channel; verified exactly
// when it has no unverified reason, which otherwise travels as "install.unverified" with the reason as
// detail; the fallback notice when "latest" fell back to the best fit.
InstallOutcome archive_outcome(const DownloadedArchive& archive, std::string_view status);

}  // namespace vantrel::install
