#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"

namespace vantrel::runtime {

// The scrcpy program of a runtime directory.
std::filesystem::path scrcpy_program(const std::filesystem::path& runtime_dir);

struct WindowPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// "-s", the connection id, the session's arguments unchanged, then the placement pair when placed.
std::vector<std::string> scrcpy_session_args(std::string_view connection_id, const std::vector<std::string>& args,
                                             const std::optional<WindowPosition>& placement);
std::vector<std::string> scrcpy_list_apps_args(std::string_view connection_id);
// How long the app listing may run before it is killed.
inline constexpr std::chrono::seconds kListAppsLimit{60};
std::vector<std::string> scrcpy_version_args();

// PATH with the runtime directory first; nullopt (PATH left as inherited) when the directory cannot be
// put into a path list because it holds ":". An unset PATH gives just the directory.
std::optional<std::string> scrcpy_child_path(const std::filesystem::path& runtime_dir,
                                             const std::optional<std::string>& inherited);
// ADB naming the runtime's adb, and PATH as above.
std::vector<platform::EnvOverride> scrcpy_child_env(const std::filesystem::path& runtime_dir,
                                                    const std::optional<std::string>& inherited_path);

// How a runtime's scrcpy is started for a session or the app list: by its full path, in the runtime
// directory, with the child environment above (inherited_path: the PATH this program was started with).
// Outputs are piped.
platform::SpawnOptions scrcpy_spawn_options(const std::filesystem::path& runtime_dir, std::vector<std::string> args,
                                            const std::optional<std::string>& inherited_path);

}  // namespace vantrel::runtime
