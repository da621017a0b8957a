/*
 * Finds where an extracted archive keeps the scrcpy program, checking a directory first and then
 * each level of its subdirectories in turn.
 */
#include "install/runtime_root.hpp"

#include <system_error>
#include <vector>

#include "runtime/runtime_names.hpp"

namespace vantrel::install {

namespace fs = std::filesystem;

std::optional<fs::path> find_runtime_root(const fs::path& dir, unsigned depth) {
  std::error_code error;
  if (fs::is_regular_file(fs::symlink_status(dir / runtime::kScrcpyProgramName, error))) return dir;
  // For example, depth 1 checks `dir` and its direct subdirectories; depth 2 also reaches their
  // subdirectories.
  if (depth == 0) return std::nullopt;
  std::vector<fs::path> subdirectories;
  fs::directory_iterator it(dir, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    // symlink_status keeps links to directories out of the search; a listing error ends the scan
    // with the subdirectories gathered so far.
    if (fs::is_directory(it->symlink_status())) subdirectories.push_back(it->path());
  }
  // Breadth first, so that a hit at a shallower level wins over a deeper one.
  for (const auto& subdirectory : subdirectories) {
    if (fs::is_regular_file(fs::symlink_status(subdirectory / runtime::kScrcpyProgramName, error))) return subdirectory;
  }
  for (const auto& subdirectory : subdirectories) {
    if (auto found = find_runtime_root(subdirectory, depth - 1)) return found;
  }
  return std::nullopt;
}

}  // namespace vantrel::install
