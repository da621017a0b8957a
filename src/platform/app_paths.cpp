#include "platform/app_paths.hpp"

#include "platform/user_dirs.hpp"

namespace vantrel::platform {

std::expected<std::filesystem::path, std::string> app_data_dir_from(
    const std::optional<std::string>& xdg_data_home, const std::optional<std::string>& home) {
  if (xdg_data_home && !xdg_data_home->empty() && std::filesystem::path(*xdg_data_home).is_absolute()) {
    return std::filesystem::path(*xdg_data_home) / kAppDirName;
  }
  if (home && !home->empty() && std::filesystem::path(*home).is_absolute()) {
    return std::filesystem::path(*home) / ".local" / "share" / kAppDirName;
  }
  return std::unexpected(std::string("unknown path"));
}

std::filesystem::path temp_dir_from(const std::optional<std::string>& tmpdir) {
  if (tmpdir && !tmpdir->empty() && std::filesystem::path(*tmpdir).is_absolute()) {
    std::error_code error;
    if (std::filesystem::is_directory(*tmpdir, error)) return *tmpdir;
  }
  return "/tmp";
}

AppLocation app_location_from(Environment env) {
  auto dir = app_data_dir_from(env.get("XDG_DATA_HOME"), env.get("HOME"));
  auto videos_dir = user_videos_dir(env);
  return AppLocation{std::move(env), std::move(dir), std::move(videos_dir)};
}

}  // namespace vantrel::platform
