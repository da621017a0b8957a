#pragma once

#include <cstdint>

#include "download/channel_view.hpp"
#include "download/install_job.hpp"
#include "install/install_run_end.hpp"
#include "install/runtime_install_context.hpp"

namespace vantrel::install {

// Emits the "download" event of a channel attempt.
void emit_download_progress(const RuntimeInstallContext& context, std::uint32_t attempt, std::uint32_t attempt_total,
                            const download::ChannelView& channel);

// One runtime download run: picks the version ("latest" reads the release feed through the channels and
// falls back to the pinned version), downloads the platform's archive into a staging directory next to
// the runtime directory through the channels (preferred channel first), reporting "download" and
// "verify", and hands it to the verification, which installs it or keeps it for confirmation. The job's
// switch and cancel requests act at once, also while a transfer stalls. Blocks; runs on a worker.
RunEnd download_runtime(RuntimeInstallContext& context, download::InstallJob& job, bool latest);

}  // namespace vantrel::install
