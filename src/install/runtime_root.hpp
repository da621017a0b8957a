#pragma once

#include <filesystem>
#include <optional>

namespace vantrel::install {

// The directory holding scrcpy as a regular file: `dir` itself, else the first hit in listing order
// among its subdirectories (links not followed), searched down to `depth` levels. A shallower hit wins.
std::optional<std::filesystem::path> find_runtime_root(const std::filesystem::path& dir, unsigned depth);

}  // namespace vantrel::install
