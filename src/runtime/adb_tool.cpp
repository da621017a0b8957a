/*
 * Builds the argument list and time limit of each adb invocation the runtime makes, and runs them
 * as captured child processes. The builders only assemble AdbCommand values. run_adb_with_timeout
 * turns one into spawn options, and run_adb_child maps the outcome onto either a success text or a
 * failure text. Callers therefore see standard output or a readable message, never the raw process
 * result. Texts that pass through the device's shell go through device_shell_word first.
 */
#include "runtime/adb_tool.hpp"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "platform/process.hpp"
#include "platform/unicode_space.hpp"
#include "platform/utf8_text.hpp"
#include "runtime/runtime_names.hpp"

namespace vantrel::runtime {

namespace {

using std::chrono::seconds;

// The device's shell joins adb's shell arguments with blanks and interprets the result, so an outside
// text is single-quoted there unless it is made only of characters the shell takes literally.
std::string device_shell_word(std::string_view text) {
  // Empty text is never plain, so it becomes '' and still takes up one word on the device.
  bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '/' || c == '-' || c == ':';
  });
  if (plain) return std::string(text);
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // A single quote cannot appear inside single quotes, so it closes the quote, adds an escaped
      // quote and reopens it: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

}  // namespace

std::filesystem::path adb_program(const std::filesystem::path& runtime_dir) {
  return runtime_dir / kAdbProgramName;
}

AdbCommand adb_start_server_command() { return {{"start-server"}, seconds(10)}; }

AdbCommand adb_devices_command() { return {{"devices"}, seconds(10)}; }

AdbCommand adb_connect_command(std::string_view address) {
  return {{"connect", std::string(address)}, seconds(5)};
}

AdbCommand adb_pair_command(std::string_view address) { return {{"pair", std::string(address)}, seconds(10)}; }

AdbCommand adb_model_command(std::string_view address) {
  // The getprop query is passed as one argument and split into words by the device's shell.
  return {{"-s", std::string(address), "shell", "getprop ro.product.model"}, seconds(10)};
}

AdbCommand adb_display_probe_command(std::string_view connection_id) {
  // The pipe and grep run on the device, so only the first matching line comes back.
  return {{"-s", std::string(connection_id), "shell", "dumpsys display | grep -m1 mBaseDisplayInfo"}, seconds(10)};
}

AdbCommand adb_resolve_launcher_command(std::string_view connection_id, std::string_view package) {
  return {{"-s", std::string(connection_id), "shell", "cmd", "package", "resolve-activity", "--brief", "--components",
           "-a", "android.intent.action.MAIN", "-c", "android.intent.category.LAUNCHER", device_shell_word(package)},
          seconds(15)};
}

AdbCommand adb_start_activity_command(std::string_view connection_id, std::optional<std::int64_t> display_id,
                                      std::string_view component) {
  AdbCommand command{{"-s", std::string(connection_id), "shell", "am", "start"}, seconds(15)};
  if (display_id) {
    command.args.push_back("--display");
    command.args.push_back(std::to_string(*display_id));
  }
  command.args.push_back("-n");
  command.args.push_back(device_shell_word(component));
  return command;
}

AdbCommand adb_kill_server_command() { return {{"kill-server"}, seconds(5)}; }

std::string exit_status_text(int exit_code) {
  // Reading the code as unsigned decides the format: -1 has its top bit set and prints as exit
  // code: 0xffffffff, while 3 prints as exit code: 3.
  auto bits = static_cast<std::uint32_t>(exit_code);
  if (bits & 0x8000'0000u) return fmt::format("exit code: {:#x}", bits);
  return fmt::format("exit code: {}", exit_code);
}

namespace {

std::expected<std::string, std::string> run_adb_child(platform::SpawnOptions options, std::chrono::seconds timeout,
                                                      std::stop_token stop) {
  // The path is copied before options is moved into run_captured, because the failure text needs
  // it afterwards.
  const std::filesystem::path program = options.program;
  auto run = platform::run_captured(std::move(options), timeout, std::move(stop));
  if (!run) {
    switch (run.error().kind) {
      case platform::RunFailure::Kind::TimedOut:
        return std::unexpected(fmt::format("探测超时（超过 {} 秒）", timeout.count()));
      case platform::RunFailure::Kind::Stopped:
        return std::unexpected(std::string(kAdbWaitStopped));
      case platform::RunFailure::Kind::StartFailed:
      // Start and wait failures fall through to the operating system's error text.
      case platform::RunFailure::Kind::WaitFailed:
        break;
    }
    return std::unexpected(run.error().os_error);
  }
  // Success output is passed on untrimmed; a nonzero exit prefers the child's own trimmed standard
  // error.
  if (run->exit_code == 0) return platform::utf8_lossy(run->out);
  std::string error_text = platform::utf8_lossy(run->err);
  std::string_view trimmed = platform::trim_unicode_whitespace(error_text);
  if (!trimmed.empty()) return std::unexpected(std::string(trimmed));
  return std::unexpected(fmt::format("{} 退出码 {}", program.string(), exit_status_text(run->exit_code)));
}

}  // namespace

std::expected<std::string, std::string> run_adb_with_timeout(const std::filesystem::path& program,
                                                             const AdbCommand& command,
                                                             const platform::Environment& environment,
                                                             AdbRunSettings settings) {
  platform::SpawnOptions options;
  options.program = program;
  options.args = command.args;
  options.environment = environment;
  // The stop token and input are moved out of settings, which is taken by value.
  options.input = std::move(settings.input);
  return run_adb_child(std::move(options), command.limit, std::move(settings.stop));
}

}  // namespace vantrel::runtime
