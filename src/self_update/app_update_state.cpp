/*
 * Empties the kept-package slot and deletes the package file it held; an empty slot leaves the
 * disk untouched.
 */
#include "self_update/app_update_state.hpp"

#include <filesystem>
#include <system_error>

namespace vantrel::self_update {

void discard_downloaded_update(KeptPackageSlot& kept) {
  const auto package = kept.take();
  if (!package) return;
  std::error_code ignored;
  std::filesystem::remove(package->path, ignored);
}

}  // namespace vantrel::self_update
