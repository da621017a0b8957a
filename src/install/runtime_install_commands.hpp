#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "config/user_error.hpp"
#include "download/install_job.hpp"
#include "install/install_outcome.hpp"
#include "install/runtime_install_context.hpp"

namespace vantrel::install {

// The registered runtime download's job, copied under the slot's lock; nothing while none runs.
std::shared_ptr<download::InstallJob> current_install_job(InstallJobSlot& slot);
// Whether a runtime download (with its verification and verified install) is registered; the
// device-tracking loop waits while it is.
bool install_in_progress(InstallJobSlot& slot);

// `start_scrcpy_install`: "latest" (exactly) reads the latest release, anything else fetches the pinned
// version. Refuses at once, registering nothing, when the runtime directory cannot be resolved or may
// not be installed into, when sessions run, or when a run is already registered. Otherwise drops a
// pending confirmation, registers its job for the whole run and answers the run's outcome ("done",
// "needsConfirmation" or "canceled"); failures are "install.failed" with the text as detail. Blocks for
// the whole run.
std::expected<InstallOutcome, config::UserError> start_scrcpy_install(RuntimeInstallContext& context,
                                                                      const std::optional<std::string>& mode);

// `cancel_scrcpy_install`: asks a registered run to stop and drops a pending confirmation. Never fails.
void cancel_scrcpy_install(RuntimeInstallContext& context);

// `switch_scrcpy_channel`: asks a registered run to move on to its next channel; "install.noInstall"
// when none runs.
std::expected<void, config::UserError> switch_scrcpy_channel(RuntimeInstallContext& context);

// `confirm_scrcpy_install`: installs the archive waiting for confirmation (consumed whatever the install
// gives); "install.confirmFailed" with the text as detail. Registers no job. Blocks.
std::expected<InstallOutcome, config::UserError> confirm_scrcpy_install(RuntimeInstallContext& context);

// The refusal of `set_scrcpy_dir` ("environment.dirLocked") while a run is registered or an archive
// waits for confirmation; nothing otherwise.
std::optional<config::UserError> scrcpy_dir_change_refusal(InstallJobSlot& job_slot, PendingInstallSlot& pending);

}  // namespace vantrel::install
