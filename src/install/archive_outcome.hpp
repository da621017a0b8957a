#pragma once

#include <string_view>

#include "download/install_outcome.hpp"
#include "download/install_records.hpp"

namespace vantrel::download {

// The answer for a downloaded archive: its version, asset, channel URL and channel; verified exactly
// when it has no unverified reason, which otherwise travels as "install.unverified" with the reason as
// detail; the fallback notice when "latest" fell back to the best fit.
InstallOutcome archive_outcome(const DownloadedArchive& archive, std::string_view status);

}  // namespace vantrel::download
