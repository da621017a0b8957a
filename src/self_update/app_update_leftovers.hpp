#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantrel::self_update {

// Where the self-update may have left files: the application-data directory, the program file's
// directory and the directory of the file `APPIMAGE` names, each when known; sorted, each once.
std::vector<std::filesystem::path> app_update_leftover_dirs(
    const std::expected<std::filesystem::path, std::string>& app_data_dir,
    const std::expected<std::filesystem::path, std::string>& program_file, const std::optional<std::string>& appimage);

// Start-up step: deletes every file (never a directory) whose name starts with ".vl2-app-update-" in
// each directory, logging each deletion under "app-update". Failures are silent.
void remove_app_update_leftovers(std::span<const std::filesystem::path> dirs);

}  // namespace vantrel::self_update
