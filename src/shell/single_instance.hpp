#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <sys/types.h>

namespace vantrel::shell {

// What a second launch of the program hands to the running one.
struct SecondLaunch {
  std::vector<std::string> args;
  std::string working_dir;

  bool operator==(const SecondLaunch&) const = default;
};

// A launch message is small; anything longer is not ours and is dropped.
inline constexpr std::size_t kMaxLaunchMessage = 64 * 1024;

std::string encode_launch_message(const SecondLaunch& launch);
std::optional<SecondLaunch> decode_launch_message(std::string_view bytes);

// The per-user directory for the instance socket: $XDG_RUNTIME_DIR when it is an absolute path to a
// directory of this user closed to everyone else, else "vantrel-<uid>" under temp_dir, created with
// mode 0700 and refused when it is not a real directory owned by this user and closed to others.
std::expected<std::filesystem::path, std::string> instance_dir(
    const std::optional<std::string>& xdg_runtime_dir, const std::filesystem::path& temp_dir, uid_t uid);

struct InstanceTiming {
  // How long a second launch keeps trying to reach a running instance that is still starting.
  std::chrono::milliseconds connect_patience{5000};
  std::chrono::milliseconds retry_interval{100};
  // How long the running instance waits for one launch message.
  std::chrono::milliseconds read_limit{2000};
};

// Held by the running instance: the lock that makes it the only one and the socket later launches
// report to. Launch messages are handed to the callback on the guard's own thread.
class InstanceGuard {
 public:
  using OnSecondLaunch = std::function<void(SecondLaunch)>;
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  const std::filesystem::path& socket_path() const;

  struct Impl;
  explicit InstanceGuard(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

// This launch was handed to the instance that is already running.
struct HandedOver {};

// Another instance holds the lock but took no launch within the patience: it is stopped, busy, or not
// ours to talk to. This launch must not run beside it.
struct NotHandedOver {};

using InstanceClaim = std::variant<std::unique_ptr<InstanceGuard>, HandedOver, NotHandedOver>;

// Makes this process the running instance, or passes `self` to the one that already runs.
std::expected<InstanceClaim, std::string> claim_single_instance(const std::filesystem::path& dir,
                                                                std::string_view name,
                                                                const SecondLaunch& self,
                                                                InstanceGuard::OnSecondLaunch on_second,
                                                                InstanceTiming timing = {});

}  // namespace vantrel::shell
