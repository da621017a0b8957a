#pragma once

#include <filesystem>
#include <optional>

namespace vantrel::install {

// The first regular file directly in `dir` (listing order; links and subdirectories are skipped) that
// another process holds: open through a descriptor, or mapped (a running program's image or library).
// Found by scanning /proc; processes whose entries we may not read are passed over, as is this process.
// Nothing when none is held or the directory cannot be listed.
std::optional<std::filesystem::path> find_locked_files(const std::filesystem::path& dir);

}  // namespace vantrel::install
