#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/environment.hpp"

namespace vantrel::platform {

// Name of the program's own directory inside the per-user data folder.
inline constexpr const char* kAppDirName = "Vantrel2";

// The per-user data folder joined with "Vantrel2": $XDG_DATA_HOME, else $HOME/.local/share.
// Empty or relative variables do not count; with neither, the failure text "unknown path".
std::expected<std::filesystem::path, std::string> app_data_dir_from(
    const std::optional<std::string>& xdg_data_home, const std::optional<std::string>& home);

// The directory for temporary files: $TMPDIR when it is an absolute path to a directory, else "/tmp".
// Never fails, so a broken variable cannot stop the program.
std::filesystem::path temp_dir_from(const std::optional<std::string>& tmpdir);

// Where this run of the program keeps its files and what environment it was started with, resolved
// once at start and passed down to whatever needs either.
struct AppLocation {
  Environment env;
  // The application-data directory (not created here), or why there is none.
  std::expected<std::filesystem::path, std::string> app_data_dir;
  // The user's videos folder (user_videos_dir), where the built-in recording file goes.
  std::optional<std::filesystem::path> videos_dir;
};

AppLocation app_location_from(Environment env);

}  // namespace vantrel::platform
