#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace vantrel::install {

// The runtime directory without trailing separators, and the directory it lies in; nothing when it
// has none (a root).
struct RuntimeDirPlace {
  std::filesystem::path dir;
  std::filesystem::path parent;
};
std::optional<RuntimeDirPlace> runtime_dir_place(const std::filesystem::path& dir);

// The backup name of a runtime directory: ".{name}-backup-{unique suffix}", with "scrcpy" for a
// directory without a name.
std::string runtime_backup_name(const std::filesystem::path& dir);

// A rename within one file system; tests put failures in.
using RenameFn = std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;
std::error_code rename_path(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves the old runtime directory aside under a backup name, moves `new_root` into its place, and
// deletes the backup; when the second move fails, moves the backup back. Failure texts:
// "运行环境目录路径异常", "无法替换运行环境目录（旧目录被占用？请先断开所有连接）：{}",
// "写入运行环境目录失败：{}". When the move back fails too, the backup is the only copy of the old
// runtime; the start-up clean-up restores it.
std::expected<void, std::string> replace_runtime_dir(const std::filesystem::path& dir, const std::filesystem::path& new_root,
                                                     const RenameFn& rename = rename_path);

}  // namespace vantrel::install
