/*
 * Swaps a newly extracted runtime into the runtime directory's place, using renames inside its
 * parent directory. runtime_dir_place turns the path into a normalised directory plus its parent,
 * and the backup gets a unique hidden name beside it. replace_runtime_dir moves the old tree
 * aside, moves the new one in, then deletes the backup. The rename step is passed in.
 */
#include "install/runtime_replacement.hpp"

#include <fmt/format.h>

#include "install/install_records.hpp"
#include "platform/file_io.hpp"
#include "platform/utf8_text.hpp"

namespace vantrel::install {

namespace fs = std::filesystem;

std::optional<RuntimeDirPlace> runtime_dir_place(const fs::path& dir) {
  fs::path normal = dir.lexically_normal();
  // "/a/b/" names the same directory as "/a/b", whose parent is "/a".
  while (normal.has_relative_path() && !normal.has_filename()) normal = normal.parent_path();
  // A root such as "/" has nothing left to name, so it has no place.
  if (!normal.has_relative_path()) return std::nullopt;
  fs::path parent = normal.parent_path();
  // A bare name like "scrcpy" has an empty parent and is refused as well.
  if (parent.empty()) return std::nullopt;
  return RuntimeDirPlace{std::move(normal), std::move(parent)};
}

std::string runtime_backup_name(const fs::path& dir) {
  const auto place = runtime_dir_place(dir);
  const std::string name = place ? platform::utf8_lossy(place->dir.filename().string()) : std::string("scrcpy");
  return fmt::format(".{}-backup-{}", name, unique_suffix());
}

std::error_code rename_path(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::rename(from, to, error);
  return error;
}

std::expected<void, std::string> replace_runtime_dir(const fs::path& dir, const fs::path& new_root, const RenameFn& rename) {
  const auto place = runtime_dir_place(dir);
  if (!place) return std::unexpected(std::string("运行环境目录路径异常"));
  const fs::path backup = place->parent / runtime_backup_name(place->dir);

  std::error_code error;
  // symlink_status is used so that a link standing at the place is moved aside as the link itself.
  const bool existed = fs::exists(fs::symlink_status(place->dir, error));
  if (existed) {
    if (const auto moved = rename(place->dir, backup)) {
      return std::unexpected(
          fmt::format("无法替换运行环境目录（旧目录被占用？请先断开所有连接）：{}", platform::error_text(moved)));
    }
  }
  if (const auto moved = rename(new_root, place->dir)) {
    if (existed) rename(backup, place->dir);
    return std::unexpected(fmt::format("写入运行环境目录失败：{}", platform::error_text(moved)));
  }
  // The new runtime is already in place at this point, so a backup that cannot be deleted is left
  // for the start-up clean-up.
  if (existed) fs::remove_all(backup, error);
  return {};
}

}  // namespace vantrel::install
