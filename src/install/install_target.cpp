/*
 * Guards the runtime directory around an install: check_install_target decides whether an install
 * may start there at all, and custom_dir_entry_not_brought, run once the new runtime is unpacked,
 * finds the first entry of a user-chosen directory that the replacement would delete and not bring
 * back.
 */
#include "install/install_target.hpp"

#include <fmt/format.h>

#include "platform/file_io.hpp"
#include "platform/utf8_text.hpp"
#include "runtime/runtime_names.hpp"

namespace vantrel::install {
namespace {

namespace fs = std::filesystem;

}  // namespace

std::expected<void, std::string> check_install_target(const fs::path& dir, bool is_custom) {
  std::error_code error;
  // The default directory passes unchecked, and so does a path that does not exist; symlink_status
  // counts a dangling link as existing, so it goes on to be listed.
  if (!is_custom || !fs::exists(fs::symlink_status(dir, error))) return {};
  fs::directory_iterator listing(dir, error);
  if (error) return std::unexpected(fmt::format("无法读取运行环境目录 {}：{}", platform::path_text(dir), platform::error_text(error)));
  if (listing == fs::directory_iterator()) return {};
  // A non-empty directory passes only when it holds scrcpy as a regular file, so it is treated as
  // an earlier install that may be replaced.
  if (fs::is_regular_file(dir / runtime::kScrcpyProgramName, error)) return {};
  return std::unexpected(fmt::format(
      "目录 {} 内已有其它文件，为避免误删，本次未开始安装。请改选一个空目录，或先备份该目录。", platform::path_text(dir)));
}

std::optional<std::string> custom_dir_entry_not_brought(const fs::path& dir, const fs::path& new_root) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(dir, error))) return std::nullopt;
  fs::recursive_directory_iterator it(dir, error);
  // A listing error ends the walk and reaches the read-failure text below; a missing counterpart
  // returns before that.
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::path relative = it->path().lexically_relative(dir);
    std::error_code missing;
    if (fs::exists(fs::symlink_status(new_root / relative, missing))) continue;
    return fmt::format("目录 {} 内的 {} 不属于新的运行环境，为避免误删，本次未替换该目录。请移走该项，或先备份该目录后改选一个空目录。",
                       platform::path_text(dir), platform::path_text(relative));
  }
  if (error) return fmt::format("无法读取运行环境目录 {}：{}", platform::path_text(dir), platform::error_text(error));
  return std::nullopt;
}

}  // namespace vantrel::install
