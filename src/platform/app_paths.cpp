/*
 * Resolves the per-user directories the program needs from environment values, using each variable
 * only when absolute_dir_of accepts it and falling back otherwise.
 */
#include "platform/app_paths.hpp"

#include "platform/user_dirs.hpp"

namespace vantrel::platform {

std::expected<std::filesystem::path, std::string> app_data_dir_from(
    const std::optional<std::string>& xdg_data_home, const std::optional<std::string>& home) {
  if (const auto data_home = absolute_dir_of(xdg_data_home)) return *data_home / kAppDirName;
  if (const auto home_dir = absolute_dir_of(home)) return *home_dir / ".local" / "share" / kAppDirName;
  return std::unexpected(std::string("unknown path"));
}

std::filesystem::path temp_dir_from(const std::optional<std::string>& tmpdir) {
  // An accepted path that is not an existing directory, or whose check reports an error, falls
  // back to "/tmp" instead of throwing.
  if (const auto dir = absolute_dir_of(tmpdir)) {
    std::error_code error;
    if (std::filesystem::is_directory(*dir, error)) return *dir;
  }
  return "/tmp";
}

AppLocation app_location_from(Environment env) {
  auto dir = app_data_dir_from(env.get("XDG_DATA_HOME"), env.get("HOME"));
  auto videos_dir = user_videos_dir(env);
  return AppLocation{std::move(env), std::move(dir), std::move(videos_dir)};
}

}  // namespace vantrel::platform
