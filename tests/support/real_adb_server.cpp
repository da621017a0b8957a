#include "support/real_adb_server.hpp"

#include <fstream>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "device/adb_socket.hpp"
#include "support/fake_adb_server.hpp"

namespace vantrel::testing {
namespace {

constexpr int kStartAttempts = 3;

// Quotes a text for a POSIX shell script.
std::string shell_quoted(const std::string& text) {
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
  std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec);
}

bool accepts_connections(std::uint16_t port) {
  return device::connect_tcp(fmt::format("127.0.0.1:{}", port), std::chrono::milliseconds(500)).has_value();
}

}  // namespace

RealAdbServer::RealAdbServer(std::filesystem::path home, Start start) : home_(std::move(home)) {
  std::filesystem::create_directories(home_);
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

RealAdbServer::~RealAdbServer() { (void)adb({"kill-server"}, std::chrono::seconds(5)); }

std::string RealAdbServer::address() const { return fmt::format("127.0.0.1:{}", port_); }

std::vector<platform::EnvOverride> RealAdbServer::isolated_env() const {
  return {{"HOME", home_.string()}, {"TMPDIR", home_.string()}, {"ANDROID_USER_HOME", home_.string()}};
}

std::expected<std::string, std::string> RealAdbServer::adb(const std::vector<std::string>& args,
                                                           std::chrono::seconds limit) const {
  platform::SpawnOptions options;
  options.program = kSystemAdb;
  options.args = {"-P", std::to_string(port_)};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.env = isolated_env();
  const auto run = platform::run_captured(options, limit);
  if (!run) return std::unexpected(fmt::format("adb did not finish: {}", run.error().os_error));
  if (run->exit_code != 0) return std::unexpected(fmt::format("exit {}: {}{}", run->exit_code, run->out, run->err));
  return run->out;
}

platform::Environment RealAdbServer::env() const {
  return platform::Environment({{"ANDROID_ADB_SERVER_PORT", std::to_string(port_)}});
}

std::filesystem::path RealAdbServer::make_runtime_dir(const std::filesystem::path& dir) const {
  std::filesystem::create_directories(dir);
  std::string script = "#!/bin/sh\nexec env";
  for (const auto& variable : isolated_env()) {
    script += fmt::format(" {}", shell_quoted(fmt::format("{}={}", variable.name, variable.value)));
  }
  script += fmt::format(" {} -P {} \"$@\"\n", kSystemAdb, port_);
  write_executable(dir / "adb", script);
  write_executable(dir / "scrcpy", "#!/bin/sh\nexit 0\n");
  return dir;
}

FakeAdbDevice::FakeAdbDevice() {
  port_ = unused_loopback_port();
  platform::SpawnOptions options;
  options.program = "/usr/bin/python3";
  options.args = {std::string(VANTREL_SHARED_TOOLS_DIR) + "/fake_adbd.py", "--port", std::to_string(port_)};
  options.stdout_to = platform::OutputTarget::null_device();
  options.stderr_to = platform::OutputTarget::null_device();
  auto spawned = platform::Child::spawn(options);
  if (!spawned) throw std::runtime_error("fake_adbd.py did not start: " + spawned.error());
  process_.emplace(std::move(*spawned));

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!accepts_connections(port_)) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("fake_adbd.py is not listening");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string FakeAdbDevice::serial() const { return fmt::format("127.0.0.1:{}", port_); }

void FakeAdbDevice::stop() {
  if (!process_) return;
  (void)process_->kill_tree();
  (void)process_->wait_for(std::chrono::seconds(5));
  process_.reset();
}

}  // namespace vantrel::testing
