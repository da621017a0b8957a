#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/environment.hpp"
#include "runtime/scrcpy_tool.hpp"

namespace vantrel::session {

// What the listing run needs besides the runtime and the device; tests shorten the limit and pick the
// temp directory.
struct AppListRunSettings {
  // How long scrcpy may list before its whole process group is killed.
  std::chrono::seconds limit = runtime::kListAppsLimit;
  std::chrono::milliseconds poll_interval{30};
  // Holds the private directory of the two output files; the system's temp directory when absent.
  std::optional<std::filesystem::path> temp_root;
  // The PATH this program was started with, which scrcpy gets behind the runtime directory.
  std::optional<std::string> inherited_path;
  // The program's environment as resolved at start (its adb server port among it); this process's own
  // when absent.
  std::optional<platform::Environment> environment;
  // Program exit: the run is killed at once.
  std::stop_token stop;
};

// What a finished run printed: standard output, then a line feed and standard error when that holds more
// than white space; each at most kMaxAppListOutputBytes, invalid UTF-8 replaced.
struct AppListOutput {
  std::string combined;
  bool clean_exit = false;  // exit code 0
};

// "vantrel-apps-" followed by the process id and the nanoseconds since 1970, joined by "-".
std::string app_list_file_stem(std::uint32_t pid, std::uint64_t unix_ns);

// Runs the runtime's scrcpy with "-s", the connection id and "--list-apps" in the runtime directory, its
// outputs going to two files of this run ("<stem>.out", "<stem>.err") created exclusively in a directory
// only this user can write, and collects what it printed. Both files are gone when this returns, on
// every path. The failure text says what went wrong: program missing, files, start, wait, time-out
// ("读取应用列表超时（超过 N 秒）") or stop.
std::expected<AppListOutput, std::string> run_app_listing(const std::filesystem::path& runtime_dir,
                                                          std::string_view connection_id,
                                                          const AppListRunSettings& settings);

}  // namespace vantrel::session
