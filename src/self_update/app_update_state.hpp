#pragma once

#include <memory>
#include <optional>

#include "download/install_job.hpp"
#include "self_update/app_update_records.hpp"
#include "state/guarded.hpp"

namespace vantrel::self_update {

// The candidate of the last successful check; replaced by every successful check, never cleared.
using UpdateCandidateSlot = state::Guarded<std::optional<UpdateCandidate>>;
// At most one verified package waiting to be applied.
using KeptPackageSlot = state::Guarded<std::optional<KeptUpdatePackage>>;
// The job of the one running update download; empty while none runs.
using UpdateDownloadSlot = state::Guarded<std::shared_ptr<download::InstallJob>>;

// The shared slots of the self-update, each under its own lock; they live in the program's shared state.
struct AppUpdateSlots {
  UpdateCandidateSlot& update_check;
  KeptPackageSlot& downloaded_update;
  UpdateDownloadSlot& update_download;
};

// Takes the kept package out of its slot and deletes its file; errors are ignored.
void discard_downloaded_update(KeptPackageSlot& kept);

}  // namespace vantrel::self_update
