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

// A fake Android device (the shared fake_adbd.py) listening on a free loopback port until stopped.
class FakeAdbDevice {
 public:
  FakeAdbDevice();
  ~FakeAdbDevice() { stop(); }

  std::uint16_t port() const { return port_; }
  // The serial the adb server lists it under once connected.
  std::string serial() const;
  // Ends the device's process, which takes it offline.
  void stop();

 private:
  std::uint16_t port_ = 0;
  std::optional<platform::Child> process_;
};

}  // namespace vantrel::testing
