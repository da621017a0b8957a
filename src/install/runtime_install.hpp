#pragma once

#include <expected>
#include <string>

#include "install/install_outcome.hpp"
#include "install/install_records.hpp"
#include "install/runtime_install_context.hpp"

namespace vantrel::install {

// Turns a downloaded archive (zip or tar.gz, as the platform's release gives it) into the runtime
// directory, reporting "extract", "replace" and "done": refuses a target it may not replace, a platform
// or archive format it cannot unpack and running sessions, then stops the runtime's adb server, refuses
// while another process still holds a file of the runtime, unpacks into the staging directory, finds the
// complete new runtime, refuses to drop anything of a directory the user chose that the new runtime does
// not bring, and swaps it in with a backup and rollback. The staging directory is deleted on every way
// out. Blocks; runs on a worker.
std::expected<void, std::string> install_scrcpy_zip(RuntimeInstallContext& context, DownloadedArchive archive);

// The install with its answer: the "done" outcome of the archive, and the channel memory emptied.
std::expected<InstallOutcome, std::string> finish_install(RuntimeInstallContext& context, DownloadedArchive archive);

}  // namespace vantrel::install
