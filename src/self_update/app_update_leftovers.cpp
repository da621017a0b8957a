/*
 * Finds and clears files that an earlier self-update left behind. app_update_leftover_dirs gathers
 * the directories from the host's lookups, and remove_app_update_leftovers deletes the prefixed
 * entries in each.
 */
#include "self_update/app_update_leftovers.hpp"

#include <algorithm>
#include <system_error>

#include <unistd.h>

#include "config/logger.hpp"
#include "self_update/app_update_files.hpp"

namespace vantrel::self_update {
namespace {

// A bare file name has an empty parent, which is skipped rather than added as an empty path.
void add_parent(std::vector<std::filesystem::path>& dirs, const std::filesystem::path& file) {
  const auto parent = file.parent_path();
  if (!parent.empty()) dirs.push_back(parent.lexically_normal());
}

}  // namespace

std::vector<std::filesystem::path> app_update_leftover_dirs(
    const std::expected<std::filesystem::path, std::string>& app_data_dir,
    const std::expected<std::filesystem::path, std::string>& program_file, const std::optional<std::string>& appimage) {
  std::vector<std::filesystem::path> dirs;
  // A failed or empty data-directory lookup adds nothing; paths are normalised so that "a/./b" and
  // "a/b" count as one.
  if (app_data_dir && !app_data_dir->empty()) dirs.push_back(app_data_dir->lexically_normal());
  if (program_file) add_parent(dirs, *program_file);
  if (appimage) add_parent(dirs, *appimage);
  // unique only merges adjacent equal paths, so sorting first is what drops every duplicate, for
  // example when program_file and APPIMAGE share a parent.
  std::ranges::sort(dirs);
  const auto duplicates = std::ranges::unique(dirs);
  dirs.erase(duplicates.begin(), duplicates.end());
  return dirs;
}

void remove_app_update_leftovers(std::span<const std::filesystem::path> dirs) {
  for (const auto& dir : dirs) {
    std::error_code error;
    std::filesystem::directory_iterator entries(dir, error);
    // A missing or unreadable directory is skipped, and the others are still swept.
    if (error) continue;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
      // A failed step ends the sweep of this directory only.
      if (error) break;
      const auto& path = entries->path();
      // Only the prefix is checked, so probe, package and backup names all match, since the backup
      // prefix begins with the general one.
      if (!path.filename().string().starts_with(kAppUpdateFilePrefix)) continue;
      // unlink refuses directories, so only files (and links) go.
      if (::unlink(path.c_str()) == 0) config::log_info("app-update", "已清理残留文件 " + path.string());
    }
  }
}

}  // namespace vantrel::self_update
