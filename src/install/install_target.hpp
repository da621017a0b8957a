#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace vantrel::install {

// Whether a runtime may be installed into `dir`. The program's own default directory always may; a
// directory the user chose may when it does not exist, is empty or already holds scrcpy. Otherwise the
// refusal text: "无法读取运行环境目录 {}：{}" or "目录 {} 内已有其它文件，为避免误删，……".
std::expected<void, std::string> check_install_target(const std::filesystem::path& dir, bool is_custom);

// A directory the user chose may hold files of their own beside scrcpy, and the replacement would
// delete them with the old runtime. The refusal text naming the first entry of `dir` (at any depth,
// links not followed) that the new runtime at `new_root` does not bring; nothing when every entry is
// brought.
std::optional<std::string> custom_dir_entry_not_brought(const std::filesystem::path& dir,
                                                        const std::filesystem::path& new_root);

}  // namespace vantrel::install
