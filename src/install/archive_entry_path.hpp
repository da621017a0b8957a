#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vantrel::install {

// The relative path an archive entry's name gives inside the extraction directory, with "." and ".."
// resolved, or nothing when the name is refused: a NUL, a drive ("C:") or UNC ("//", "\\") prefix, a
// leading separator, or a ".." that would climb above the extraction directory at any point. Both "/"
// and "\" separate components. An empty result stands for the extraction directory itself.
std::optional<std::filesystem::path> enclosed_entry_path(std::string_view name);

// Whether the name marks a directory entry (it ends with "/" or "\").
bool names_directory(std::string_view name);

}  // namespace vantrel::install
