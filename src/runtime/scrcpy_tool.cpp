/*
 * Builds the paths, argument lists and spawn settings used to start a runtime directory's scrcpy
 * program. The session, app-list and "--version" argument builders produce plain vectors, and
 * scrcpy_spawn_options combines any of them with the program path, the runtime directory as
 * working directory, and the child environment. The environment always points ADB at the runtime's
 * adb and puts the runtime directory first on PATH when that can be expressed in a path list.
 */
#include "runtime/scrcpy_tool.hpp"

#include "runtime/adb_tool.hpp"
#include "runtime/runtime_names.hpp"

namespace vantrel::runtime {

std::filesystem::path scrcpy_program(const std::filesystem::path& runtime_dir) {
  return runtime_dir / kScrcpyProgramName;
}

std::vector<std::string> scrcpy_session_args(std::string_view connection_id, const std::vector<std::string>& args,
                                             const std::optional<WindowPosition>& placement) {
  std::vector<std::string> result;
  // Four extra slots cover "-s", the connection id and the two placement arguments, so no
  // reallocation happens even when placed.
  result.reserve(args.size() + 4);
  result.emplace_back("-s");
  result.emplace_back(connection_id);
  result.insert(result.end(), args.begin(), args.end());
  if (placement) {
    result.push_back("--window-x=" + std::to_string(placement->x));
    result.push_back("--window-y=" + std::to_string(placement->y));
  }
  return result;
}

std::vector<std::string> scrcpy_list_apps_args(std::string_view connection_id) {
  return {"-s", std::string(connection_id), "--list-apps"};
}

std::vector<std::string> scrcpy_version_args() { return {"--version"}; }

std::optional<std::string> scrcpy_child_path(const std::filesystem::path& runtime_dir,
                                             const std::optional<std::string>& inherited) {
  std::string dir = runtime_dir.string();
  // A ':' would split the directory into two PATH entries, so PATH is not overridden at all; for
  // example "/opt/a:b" gives nullopt.
  if (dir.find(':') != std::string::npos) return std::nullopt;
  if (!inherited) return dir;
  // For example "/rt" with inherited "/usr/bin" gives "/rt:/usr/bin".
  return dir + ":" + *inherited;
}

std::vector<platform::EnvOverride> scrcpy_child_env(const std::filesystem::path& runtime_dir,
                                                    const std::optional<std::string>& inherited_path) {
  std::vector<platform::EnvOverride> env{{"ADB", adb_program(runtime_dir).string()}};
  // ADB is set in every case, while PATH is only overridden when scrcpy_child_path produced a
  // value; otherwise the child keeps the PATH it inherits.
  if (auto path = scrcpy_child_path(runtime_dir, inherited_path)) env.push_back({"PATH", std::move(*path)});
  return env;
}

platform::SpawnOptions scrcpy_spawn_options(const std::filesystem::path& runtime_dir, std::vector<std::string> args,
                                            const std::optional<std::string>& inherited_path) {
  platform::SpawnOptions options;
  options.program = scrcpy_program(runtime_dir);
  options.args = std::move(args);
  options.working_dir = runtime_dir;
  options.env = scrcpy_child_env(runtime_dir, inherited_path);
  return options;
}

}  // namespace vantrel::runtime
