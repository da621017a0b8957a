/*
 * Removes staging trees as far as it can: the guard's destructor deletes its directory unless
 * release was called first.
 */
#include "install/staging_dir.hpp"

#include <system_error>

namespace vantrel::install {

void remove_tree_quietly(const std::filesystem::path& dir) {
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

StagingDirGuard::~StagingDirGuard() {
  if (armed_) remove_tree_quietly(dir_);
}

}  // namespace vantrel::install
