/*
 * Test helpers around a real adb server and a fake device. `RealAdbServer` runs the system adb on
 * its own loopback port, with HOME, TMPDIR and ANDROID_USER_HOME pointed at a private directory.
 * It starts the server on construction unless told `Start::Later` and kills it on destruction, and
 * `adb` and `adb_run` send every command through those settings. `make_runtime_dir` writes an adb
 * wrapper script that carries the same port and environment, plus a scrcpy script that exits 0.
 * `FakeAdbDevice` spawns the fake device program and learns its port from a file the program
 * writes, and `read_device_command_log` decodes that program's command log line by line.
 */
#include "support/real_adb_server.hpp"

#include <charconv>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "support/fake_adb_server.hpp"
#include "support/file_contents.hpp"

namespace vantrel::testing {
namespace {

// Each failed start-server is retried on a freshly chosen port. This helps when the chosen port is
// taken between choosing it and starting.
constexpr int kStartAttempts = 3;

// Quotes a text for a POSIX shell script.
std::string shell_quoted(const std::string& text) {
  // Each embedded quote becomes '\'' (close the quote, add an escaped quote, reopen). For example,
  // it's turns into 'it'\''s'.
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

void write_executable(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  // `permissions` replaces the mode by default, so these bits are the whole mode: others get no
  // access.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec);
}

// Undoes the command log's escapes: "\\" for a backslash, "\xhh" for a byte outside printable ASCII.
std::string unescaped_log_line(std::string_view line) {
  std::string bytes;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // A double backslash is checked first, so the escaped text "\\x41" decodes to a backslash
    // followed by "x41", not to a byte.
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '\\') {
      bytes += '\\';
      i += 1;
      continue;
    }
    // The escape needs all four characters and two hex digits; "\x4" at the end of a line or
    // "\xzz" falls through and is kept as written.
    if (line[i] == '\\' && i + 3 < line.size() && line[i + 1] == 'x') {
      unsigned int byte = 0;
      const auto parsed = std::from_chars(line.data() + i + 2, line.data() + i + 4, byte, 16);
      if (parsed.ec == std::errc() && parsed.ptr == line.data() + i + 4) {
        bytes += static_cast<char>(byte);
        i += 3;
        continue;
      }
    }
    bytes += line[i];
  }
  return bytes;
}

}  // namespace

RealAdbServer::RealAdbServer(std::filesystem::path home, Start start) : home_(std::move(home)) {
  std::filesystem::create_directories(home_);
  // The port is chosen even for `Start::Later`, so `address()` and `env()` work before any server
  // runs. After three failed starts the constructor throws, reporting only the last error.
  port_ = unused_loopback_port();
  if (start == Start::Later) return;

  std::string last_error;
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    const auto started = adb({"start-server"});
    if (started) return;
    last_error = started.error();
    port_ = unused_loopback_port();
  }
  throw std::runtime_error("adb start-server failed: " + last_error);
}

// Errors are ignored: a destructor must not throw, and with `Start::Later` the server may never
// have started. The limit keeps teardown to at most 5 seconds.
RealAdbServer::~RealAdbServer() { (void)adb({"kill-server"}, std::chrono::seconds(5)); }

std::string RealAdbServer::address() const { return fmt::format("127.0.0.1:{}", port_); }

std::vector<platform::EnvOverride> RealAdbServer::isolated_env() const {
  return {{"HOME", home_.string()}, {"TMPDIR", home_.string()}, {"ANDROID_USER_HOME", home_.string()}};
}

std::expected<platform::CapturedRun, std::string> RealAdbServer::adb_run(const std::vector<std::string>& args,
                                                                         std::chrono::seconds limit) const {
  platform::SpawnOptions options;
  options.program = kSystemAdb;
  // -P puts every command on this object's port instead of adb's default one.
  options.args = {"-P", std::to_string(port_)};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.env = isolated_env();
  auto run = platform::run_captured(options, limit);
  // Only a failure to run, or to finish within `limit`, lands here; a non-zero exit still comes
  // back as a `CapturedRun`.
  if (!run) return std::unexpected(fmt::format("adb did not finish: {}", run.error().os_error));
  return std::move(*run);
}

std::expected<std::string, std::string> RealAdbServer::adb(const std::vector<std::string>& args,
                                                           std::chrono::seconds limit) const {
  const auto run = adb_run(args, limit);
  if (!run) return std::unexpected(run.error());
  // A non-zero exit becomes an error carrying the code, stdout and stderr together.
  if (run->exit_code != 0) return std::unexpected(fmt::format("exit {}: {}{}", run->exit_code, run->out, run->err));
  return run->out;
}

std::expected<void, std::string> RealAdbServer::connect_device(const std::string& serial) const {
  const auto connected = adb({"connect", serial});
  if (!connected) return std::unexpected(connected.error());
  // A successful connect is not taken as ready. The device list is polled every 50 ms until the
  // serial shows the state "device", for at most 15 s.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  for (;;) {
    const auto listed = adb({"devices"});
    // Matches a whole devices line "serial<TAB>device<newline>", so the serial listed with any
    // other state does not count.
    if (listed && listed->find(serial + "\tdevice\n") != std::string::npos) return {};
    if (std::chrono::steady_clock::now() > deadline) {
      return std::unexpected(fmt::format("{} is not listed as a device: {}", serial, listed ? *listed : listed.error()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

platform::Environment RealAdbServer::env() const { return adb_server_env(port_); }

std::filesystem::path RealAdbServer::make_runtime_dir(const std::filesystem::path& dir) const {
  std::filesystem::create_directories(dir);
  // With home /tmp/h and port 5038, the script reads: exec env 'HOME=/tmp/h' 'TMPDIR=/tmp/h'
  // 'ANDROID_USER_HOME=/tmp/h', then the adb path, -P 5038 "$@".
  std::string script = "#!/bin/sh\nexec env";
  for (const auto& variable : isolated_env()) {
    script += fmt::format(" {}", shell_quoted(fmt::format("{}={}", variable.name, variable.value)));
  }
  script += fmt::format(" {} -P {} \"$@\"\n", kSystemAdb, port_);
  write_executable(dir / "adb", script);
  write_executable(dir / "scrcpy", "#!/bin/sh\nexit 0\n");
  return dir;
}

FakeAdbDevice::FakeAdbDevice(const FakeAdbDeviceOptions& options) {
  const auto port_file = dir_ / "port";
  const auto error_file = dir_ / "stderr";
  platform::SpawnOptions spawn;
  spawn.program = VANTREL_FAKE_ANDROID_DEVICE;
  // --port 0 lets the device choose its own port and report it through the port file. Its stderr
  // goes to a file, so a failed start can be reported with that output.
  spawn.args = {"--port", "0", "--port-file", port_file.string(), "--model", options.model};
  if (options.answers) spawn.args.insert(spawn.args.end(), {"--answers", options.answers->string()});
  if (options.command_log) spawn.args.insert(spawn.args.end(), {"--log", options.command_log->string()});
  spawn.stdout_to = platform::OutputTarget::null_device();
  spawn.stderr_to = platform::OutputTarget::to_file(error_file);
  auto spawned = platform::Child::spawn(spawn);
  if (!spawned) throw std::runtime_error("the fake device did not start: " + spawned.error());
  process_.emplace(std::move(*spawned));

  // The port file appears once the device listens.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const std::string text = read_file_bytes(port_file);
    if (!text.empty()) {
      // `from_chars` stops at the first non-digit, so a trailing newline after the port is
      // accepted. Port 0 is rejected as bad.
      const auto parsed = std::from_chars(text.data(), text.data() + text.size(), port_);
      if (parsed.ec != std::errc() || port_ == 0) throw std::runtime_error("the fake device wrote a bad port: " + text);
      return;
    }
    const auto ended = process_->try_wait();
    // Either a failed `try_wait` or a process that has ended stops the wait, and the device's
    // stderr goes into the exception.
    if (!ended || *ended) throw std::runtime_error("the fake device ended: " + read_file_bytes(error_file));
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the fake device is not listening");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string FakeAdbDevice::serial() const { return fmt::format("127.0.0.1:{}", port_); }

// Asks the device to stop and waits 5 s; if it has not ended, kills its process tree and waits
// again. Because `process_` is reset, a second call returns at once.
void FakeAdbDevice::stop() {
  if (!process_) return;
  (void)process_->request_stop();
  const auto ended = process_->wait_for(std::chrono::seconds(5));
  if (!ended || !*ended) {
    (void)process_->kill_tree();
    (void)process_->wait_for(std::chrono::seconds(5));
  }
  process_.reset();
}

// One command per newline-terminated line, with escapes undone. A last line without a newline is
// kept, and a trailing newline adds no empty entry: "a\n\nb" gives "a", "", "b".
std::vector<std::string> read_device_command_log(const std::filesystem::path& log) {
  std::vector<std::string> commands;
  const std::string text = read_file_bytes(log);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    commands.push_back(unescaped_log_line(std::string_view(text).substr(start, end - start)));
    start = end + 1;
  }
  return commands;
}

}  // namespace vantrel::testing
