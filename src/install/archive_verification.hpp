#pragma once

#include "download/channel_view.hpp"
#include "download/http_client.hpp"
#include "download/install_job.hpp"
#include "install/install_records.hpp"
#include "install/install_run_end.hpp"
#include "install/runtime_install_context.hpp"
#include "install/staging_dir.hpp"

namespace vantrel::install {

// Decides what becomes of a downloaded archive: fetches the official checksum list (a cancel of the
// job ends the run, a switch changes nothing), hashes the archive, and then installs a matching
// archive, fails a mismatching one, or keeps one without a checksum for the user's confirmation
// ("needsConfirmation"). The staging directory is handed on to the install or the pending slot;
// otherwise the guard deletes it.
RunEnd verify_downloaded_archive(RuntimeInstallContext& context, download::HttpClient& client,
                                 download::InstallJob& job, DownloadedArchive archive, StagingDirGuard& staging);

}  // namespace vantrel::install
