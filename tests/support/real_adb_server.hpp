#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.hpp"
#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::testing {

// Debian's adb, which tests run as the real adb server and client.
inline constexpr const char* kSystemAdb = "/usr/bin/adb";

// Debian's adb server on a free loopback port. Its key, log and state files go to the given home
// directory. The server is killed on destruction, whoever started it.
class RealAdbServer {
 public:
  enum class Start { Now, Later };

  explicit RealAdbServer(std::filesystem::path home, Start start = Start::Now);
  ~RealAdbServer();
  RealAdbServer(const RealAdbServer&) = delete;
  RealAdbServer& operator=(const RealAdbServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string address() const;

  // Runs "adb -P <port> args..." in the isolated environment: standard output, or why it failed.
  std::expected<std::string, std::string> adb(const std::vector<std::string>& args,
                                              std::chrono::seconds limit = std::chrono::seconds(10)) const;
  // The same, giving both outputs and the exit code whatever it is.
  std::expected<platform::CapturedRun, std::string> adb_run(const std::vector<std::string>& args,
                                                            std::chrono::seconds limit = std::chrono::seconds(10)) const;

  // "adb connect serial", then waits until "adb devices" lists the serial as "device".
  std::expected<void, std::string> connect_device(const std::string& serial) const;

  // ANDROID_ADB_SERVER_PORT pointing at this server, nothing else set.
  platform::Environment env() const;

  // A complete runtime directory whose "adb" runs Debian's adb against this server (in the isolated
  // environment) and whose "scrcpy" is a placeholder.
  std::filesystem::path make_runtime_dir(const std::filesystem::path& dir) const;

 private:
  std::vector<platform::EnvOverride> isolated_env() const;

  std::filesystem::path home_;
  std::uint16_t port_ = 0;
};

// What the fake device answers and where it records what it received. The formats are described at the
// top of tests/support/programs/fake_android_device.cpp.
struct FakeAdbDeviceOptions {
  std::optional<std::filesystem::path> answers;      // the answers table (JSON)
  std::optional<std::filesystem::path> command_log;  // every shell command received, one per line
  std::string model = "FakePhone";                   // as "adb devices -l" shows it
};

// The project's fake Android device listening on a free loopback port until stopped.
class FakeAdbDevice {
 public:
  explicit FakeAdbDevice(const FakeAdbDeviceOptions& options = {});
  ~FakeAdbDevice() { stop(); }
  FakeAdbDevice(const FakeAdbDevice&) = delete;
  FakeAdbDevice& operator=(const FakeAdbDevice&) = delete;

  std::uint16_t port() const { return port_; }
  // The serial the adb server lists it under once connected.
  std::string serial() const;
  // Ends the device's process, which takes it offline.
  void stop();

 private:
  TempDir dir_;  // the port file and the device's standard error
  std::uint16_t port_ = 0;
  std::optional<platform::Child> process_;
};

// The shell commands in a fake device's command log, oldest first, byte for byte as received.
std::vector<std::string> read_device_command_log(const std::filesystem::path& log);

}  // namespace vantrel::testing
