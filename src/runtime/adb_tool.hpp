#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"

namespace vantrel::runtime {

// One command line of the runtime's adb with its time limit.
struct AdbCommand {
  std::vector<std::string> args;
  std::chrono::seconds limit{10};

  bool operator==(const AdbCommand&) const = default;
};

// The adb program of a runtime directory.
std::filesystem::path adb_program(const std::filesystem::path& runtime_dir);

AdbCommand adb_start_server_command();
AdbCommand adb_devices_command();
AdbCommand adb_connect_command(std::string_view address);
// The pairing code is not on the command line, where every user of the machine could read it: adb asks
// for it on its standard input (AdbRunSettings::input).
AdbCommand adb_pair_command(std::string_view address);
AdbCommand adb_model_command(std::string_view address);
AdbCommand adb_display_probe_command(std::string_view connection_id);
// Texts that reach the device's shell (package, component) are quoted for it, so they stay one word.
AdbCommand adb_resolve_launcher_command(std::string_view connection_id, std::string_view package);
AdbCommand adb_start_activity_command(std::string_view connection_id, std::optional<std::int64_t> display_id,
                                      std::string_view component);
AdbCommand adb_kill_server_command();

// What a run or a wait gives when stop was requested before it ended.
inline constexpr std::string_view kAdbWaitStopped = "操作已中止：程序正在停止";

// How one adb run is set up beyond its command line and environment.
struct AdbRunSettings {
  std::stop_token stop{};
  // Given on standard input, which then ends (the null device when absent); never logged or shown.
  std::optional<std::string> input{};
};

// The one way every adb child is run: the program at that path (not searched on PATH) with the command's
// arguments and time limit, in the given environment (the program's own as resolved at its start, so
// the adb server variables the user set reach every adb child alike), working directory inherited. Gives
// standard output (invalid UTF-8 replaced, not trimmed) when it exits with 0; otherwise the trimmed
// standard error, or "<program> 退出码 exit code: N" when that is empty; "探测超时（超过 N 秒）" after
// killing a child that outlived the time limit; kAdbWaitStopped after killing it at once on a stop
// request; the system's error text when it cannot start.
std::expected<std::string, std::string> run_adb_with_timeout(const std::filesystem::path& program,
                                                             const AdbCommand& command,
                                                             const platform::Environment& environment,
                                                             AdbRunSettings settings = {});

// The exit status as the failure text shows it: "exit code: " and the code in decimal, or in
// hexadecimal with "0x" when its top bit is set.
std::string exit_status_text(int exit_code);

}  // namespace vantrel::runtime
