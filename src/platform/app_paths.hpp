#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace vantrel::platform {

// Name of the program's own directory inside the per-user data folder.
inline constexpr const char* kAppDirName = "Vantrel2";

// The per-user data folder joined with "Vantrel2": $XDG_DATA_HOME, else $HOME/.local/share.
// Empty or relative variables do not count; with neither, the failure text "unknown path".
std::expected<std::filesystem::path, std::string> app_data_dir_from(
    const std::optional<std::string>& xdg_data_home, const std::optional<std::string>& home);
std::expected<std::filesystem::path, std::string> app_data_dir();

std::optional<std::string> env_var(const char* name);

}  // namespace vantrel::platform
