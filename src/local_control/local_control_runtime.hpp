#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "config/app_config.hpp"
#include "config/config_writer.hpp"
#include "local_control/credential_store.hpp"
#include "local_control/local_control_core.hpp"
#include "local_control/local_control_server.hpp"
#include "local_control/runtime_status.hpp"
#include "state/guarded.hpp"

namespace vantrel::local_control {

inline constexpr std::string_view kStatusEvent = "local-control-status";

// Sends one event to the interface without waiting for it; failures are the sink's own business.
using EventSink = std::function<void(std::string_view name, const nlohmann::ordered_json& payload)>;
// A fresh core for every run of the service.
using CoreFactory = std::function<std::shared_ptr<LocalControlCore>()>;

struct RuntimeWiring {
  EventSink emit_event;
  // The configuration (its remembered port) and its writer.
  config::ConfigWriter& config;
  // Where the credential and discovery files live; nothing when it cannot be determined.
  std::optional<std::filesystem::path> app_data_dir;
  CoreFactory make_core;
  ServerSettings server = {};
};

// Switches the service on and off as the configuration says and publishes its state. Applies run one
// at a time on a thread of the runtime's own, in the order they were asked for, so the last saved
// switch wins; each ends with the status "running", "error" or "disabled", never "starting".
class LocalControlRuntime {
 public:
  // Reads the stored credential, which the first switch-off then revokes.
  explicit LocalControlRuntime(RuntimeWiring wiring);
  // Ends the apply under way, drops queued ones and stops a running server without emitting anything.
  ~LocalControlRuntime();
  LocalControlRuntime(const LocalControlRuntime&) = delete;
  LocalControlRuntime& operator=(const LocalControlRuntime&) = delete;

  // Queues an apply of the switch and returns at once; the future is ready when the apply has ended.
  // Once the exit has stopped the service it changes nothing and is ready at once.
  std::shared_future<void> apply_local_control(bool enabled);
  // The exit's apply with the switch off, waited for at most time_limit; false when the limit passed
  // first (the switch-off goes on and the destructor waits for it). Applies still queued are dropped,
  // and the runtime is closed: a later apply (a save queued behind something) revives nothing, neither
  // token nor discovery file nor the remembered port.
  bool stop_local_control(std::chrono::milliseconds time_limit);

  RuntimeStatus runtime_status_snapshot() const;

  const std::optional<std::filesystem::path>& discovery_file() const { return discovery_file_; }
  const std::shared_ptr<CredentialStore>& credentials() const { return credentials_; }

 private:
  struct QueuedApply {
    bool enabled;
    std::promise<void> done;
  };

  void run_queue(std::stop_token stop);
  void apply(bool enabled);
  void switch_on();
  void switch_off();
  void remember_port(std::uint16_t port);
  void set_runtime_status(RuntimeStatusKind kind, std::optional<std::string> message);
  // Logs the kind's message after the prefix and turns the status to error with it.
  void fail(std::string_view log_prefix, ApiErrorKind error);
  void emit_local_control_status();

  RuntimeWiring wiring_;
  std::optional<std::filesystem::path> discovery_file_;
  std::shared_ptr<CredentialStore> credentials_;

  mutable std::mutex status_mutex_;
  RuntimeStatusKind kind_ = RuntimeStatusKind::Disabled;
  std::optional<std::string> message_;
  std::unique_ptr<LocalControlServer> server_;  // present exactly while the kind is running

  std::mutex queue_mutex_;
  std::condition_variable_any queue_changed_;
  std::deque<QueuedApply> queue_;
  bool closed_ = false;
  std::shared_future<void> stopped_;  // the exit's switch-off, once closed
  std::jthread worker_;  // last: it uses everything above
};

}  // namespace vantrel::local_control
