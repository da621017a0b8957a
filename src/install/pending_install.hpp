#pragma once

#include "install/install_records.hpp"
#include "install/runtime_install_context.hpp"

namespace vantrel::install {

// Keeps an unverified archive for the user's confirmation. An archive still waiting there is dropped,
// and its staging directory deleted, so that no directory is left without an owner.
void keep_pending_install(PendingInstallSlot& slot, DownloadedArchive archive);

// Drops the archive waiting for confirmation, when there is one, and deletes its staging directory.
// The deletion happens after the lock is released; never fails.
void discard_pending_install(PendingInstallSlot& slot);

}  // namespace vantrel::install
