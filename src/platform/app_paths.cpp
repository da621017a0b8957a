#include "platform/app_paths.hpp"

#include <cstdlib>

namespace vantrel::platform {

std::optional<std::string> env_var(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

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

std::expected<std::filesystem::path, std::string> app_data_dir() {
  return app_data_dir_from(env_var("XDG_DATA_HOME"), env_var("HOME"));
}

}  // namespace vantrel::platform
