#pragma once

#include <filesystem>

namespace vantrel::install {

// At start-up, in `dir`: deletes the staging directories of interrupted installs (".staging-scrcpy-…")
// and the backups of runtime directories (".scrcpy-…-backup-…"). A backup whose runtime directory is
// missing is the only copy left by a replacement that failed together with its rollback: the newest
// such backup is moved back into place instead of being deleted. Plain files of those names stay.
// Never fails; logs nothing.
void clean_runtime_leftovers(const std::filesystem::path& dir);

}  // namespace vantrel::install
