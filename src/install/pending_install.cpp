/*
 * Keeps the pending-archive slot and its staging directories together, deleting a directory once
 * the slot no longer holds its archive.
 */
#include "install/pending_install.hpp"

#include <utility>

#include "install/staging_dir.hpp"

namespace vantrel::install {

void keep_pending_install(PendingInstallSlot& slot, DownloadedArchive archive) {
  const auto kept_dir = archive.staging_dir;
  auto previous = slot.with([&](std::optional<DownloadedArchive>& held) { return std::exchange(held, std::move(archive)); });
  // A directory kept again under the new entry is not deleted.
  if (previous && previous->staging_dir != kept_dir) remove_tree_quietly(previous->staging_dir);
}

void discard_pending_install(PendingInstallSlot& slot) {
  if (auto dropped = slot.take()) remove_tree_quietly(dropped->staging_dir);
}

}  // namespace vantrel::install
