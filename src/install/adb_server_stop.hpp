#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

#include "platform/environment.hpp"

namespace vantrel::install {

// How the runtime's adb reaches the program's adb server: the program's environment as resolved at its
// start, which every adb child gets.
struct AdbServerStop {
  platform::Environment environment{};
  std::chrono::seconds limit{5};
};

// Runs the runtime's own adb with "kill-server" so that the server started from the runtime directory
// lets go of its files. Gives the failure text of the run, or "运行环境内未找到 {}，无法结束 adb 服务端"
// when the runtime holds no adb program.
std::expected<void, std::string> stop_runtime_adb_server(const std::filesystem::path& runtime_dir,
                                                         const AdbServerStop& stop);

}  // namespace vantrel::install
