/*
 * Stops the adb server by running the runtime directory's own adb with kill-server, under the
 * caller's time limit and environment.
 */
#include "install/adb_server_stop.hpp"

#include <fmt/format.h>

#include "runtime/adb_tool.hpp"
#include "runtime/runtime_names.hpp"

namespace vantrel::install {

std::expected<void, std::string> stop_runtime_adb_server(const std::filesystem::path& runtime_dir,
                                                         const AdbServerStop& stop) {
  const auto adb = runtime::adb_program(runtime_dir);
  std::error_code error;
  // The error_code overload keeps a stat failure from throwing; such a failure is reported the
  // same as a missing adb.
  if (!std::filesystem::is_regular_file(adb, error)) {
    return std::unexpected(fmt::format("运行环境内未找到 {}，无法结束 adb 服务端", runtime::kAdbProgramName));
  }
  runtime::AdbCommand kill_server = runtime::adb_kill_server_command();
  kill_server.limit = stop.limit;
  auto stopped = runtime::run_adb_with_timeout(adb, kill_server, stop.environment);
  if (!stopped) return std::unexpected(std::move(stopped.error()));
  return {};
}

}  // namespace vantrel::install
