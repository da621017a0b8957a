/*
 * Runs the service's on/off switch on a single worker thread. apply_local_control queues requests,
 * run_queue takes them in order and calls switch_on or switch_off, and the queued promise is set
 * once each apply ends. The status kind, its message and the running server sit under
 * status_mutex_ and are sent as an event after changes. stop_local_control closes the queue with
 * one last switch-off. The destructor stops the worker and lets the server's destructor end the
 * run.
 */
#include "local_control/local_control_runtime.hpp"

#include <utility>

#include <fmt/format.h>

#include "config/logger.hpp"
#include "local_control/discovery_file.hpp"
#include "local_control/log_target.hpp"

namespace vantrel::local_control {

namespace {

constexpr std::string_view kNoCredentialPlace = "无法确定本地控制凭据位置。";
constexpr std::string_view kNoDiscoveryPlace = "无法确定本地发现文件位置。";

}  // namespace

// Without app_data_dir, neither credentials_ nor discovery_file_ is set, so every switch-on ends
// in the error status.
LocalControlRuntime::LocalControlRuntime(RuntimeWiring wiring) : wiring_(std::move(wiring)) {
  if (wiring_.app_data_dir) {
    discovery_file_ = *wiring_.app_data_dir / kDiscoveryFileName;
    const auto credential_file = *wiring_.app_data_dir / kCredentialFileName;
    credentials_ = std::make_shared<CredentialStore>(credential_file, load_stored_credential(credential_file));
  }
  // The worker starts only after every field it reads is in place.
  worker_ = std::jthread([this](std::stop_token stop) { run_queue(stop); });
}

LocalControlRuntime::~LocalControlRuntime() {
  // The stop request wakes run_queue's wait, and the join waits for an apply already under way.
  worker_.request_stop();
  if (worker_.joinable()) worker_.join();
  // Setting each leftover promise makes its future ready rather than report a broken promise.
  for (QueuedApply& dropped : queue_) dropped.done.set_value();
  queue_.clear();
  std::unique_ptr<LocalControlServer> server;
  {
    std::lock_guard lock(status_mutex_);
    // The server is taken out under the lock but destroyed outside it, so snapshots are not held
    // up by its stop.
    server = std::move(server_);
  }
  // Its destructor runs the whole stop: files removed, credential revoked.
  server.reset();
}

std::shared_future<void> LocalControlRuntime::apply_local_control(bool enabled) {
  std::promise<void> done;
  std::shared_future<void> finished = done.get_future().share();
  {
    std::lock_guard lock(queue_mutex_);
    // Once closed, an apply is never queued and its future is ready at once.
    if (closed_) {
      done.set_value();
      return finished;
    }
    queue_.push_back(QueuedApply{enabled, std::move(done)});
  }
  queue_changed_.notify_one();
  return finished;
}

bool LocalControlRuntime::stop_local_control(std::chrono::milliseconds time_limit) {
  std::deque<QueuedApply> dropped;
  std::shared_future<void> stopped;
  {
    std::lock_guard lock(queue_mutex_);
    // A second call queues no second switch-off; it waits on the same stopped_ future.
    if (!closed_) {
      closed_ = true;
      // Switched on or off, the service ends off: what was still queued would only come and go again.
      dropped.swap(queue_);
      std::promise<void> done;
      stopped_ = done.get_future().share();
      queue_.push_back(QueuedApply{false, std::move(done)});
    }
    stopped = stopped_;
  }
  // Dropped applies are completed outside the lock, so their waiters see them as finished.
  for (QueuedApply& apply : dropped) apply.done.set_value();
  queue_changed_.notify_one();
  // When the limit passes first, the switch-off still runs on the worker.
  return stopped.wait_for(time_limit) == std::future_status::ready;
}

RuntimeStatus LocalControlRuntime::runtime_status_snapshot() const {
  std::lock_guard lock(status_mutex_);
  RuntimeStatus status{kind_, message_, std::nullopt, std::nullopt};
  // Both URLs appear only while the kind is running and a server is held.
  if (kind_ == RuntimeStatusKind::Running && server_) {
    status.baseUrl = server_->base_url();
    status.apiDocsUrl = server_->base_url() + "/api-docs";
  }
  return status;
}

void LocalControlRuntime::run_queue(std::stop_token stop) {
  for (;;) {
    std::optional<QueuedApply> next;
    {
      std::unique_lock lock(queue_mutex_);
      // The wait returns false only when a stop is requested while the queue is empty, so entries
      // still queued are taken even after a stop request.
      if (!queue_changed_.wait(lock, stop, [this] { return !queue_.empty(); })) return;
      next.emplace(std::move(queue_.front()));
      queue_.pop_front();
    }
    // The apply runs without queue_mutex_, so new applies can queue while it works.
    apply(next->enabled);
    next->done.set_value();
  }
}

void LocalControlRuntime::apply(bool enabled) {
  try {
    if (enabled) {
      switch_on();
    } else {
      switch_off();
    }
  } catch (...) {
    // Any exception becomes the error status with internal_error's message; the worker keeps
    // running and the promise is still set.
    fail(enabled ? "本地控制服务启动失败：" : "本地控制服务关闭失败：",
         ApiErrorKind::InternalError);
  }
}

void LocalControlRuntime::switch_on() {
  const RuntimeStatusKind current = runtime_status_snapshot().status;
  // Switching on an already running service changes nothing and emits nothing.
  if (current == RuntimeStatusKind::Running || current == RuntimeStatusKind::Starting) return;
  set_runtime_status(RuntimeStatusKind::Starting, std::nullopt);
  // The function returns void, so returning set_runtime_status leaves the status at error with no
  // server.
  if (!credentials_) return set_runtime_status(RuntimeStatusKind::Error, std::string(kNoCredentialPlace));
  if (!discovery_file_) return set_runtime_status(RuntimeStatusKind::Error, std::string(kNoDiscoveryPlace));

  // The core is null when no factory is wired; the remembered port is read from the shared
  // configuration.
  ServerStartRequest request{*discovery_file_, wiring_.make_core ? wiring_.make_core() : nullptr, credentials_,
                             wiring_.config.shared().with([](config::AppConfig& c) { return c.externalControl.lastPort; })};
  auto started = start_local_control_server(request, wiring_.server);
  if (!started) return fail("本地控制服务启动失败：", started.error());

  // The port is saved before the status turns running, whether or not it was the remembered one.
  remember_port((*started)->port());
  {
    std::lock_guard lock(status_mutex_);
    server_ = std::move(*started);
    kind_ = RuntimeStatusKind::Running;
    message_.reset();
  }
  // The emit comes after the lock is released, because it takes a snapshot that locks
  // status_mutex_ again.
  emit_local_control_status();
}

void LocalControlRuntime::switch_off() {
  // The status turns disabled before the server stops, so no snapshot shows the URL of a server
  // that is going away.
  std::unique_ptr<LocalControlServer> server;
  {
    std::lock_guard lock(status_mutex_);
    kind_ = RuntimeStatusKind::Disabled;
    message_.reset();
    server = std::move(server_);
  }
  emit_local_control_status();

  // stop_server removes the discovery file and revokes the credential itself. The steps below run
  // only without a server, for example on a switch-off before any run that finds a stored
  // credential.
  if (server) {
    const auto stopped = server->stop_server();
    server.reset();
    // The error status then replaces the disabled one just emitted.
    if (!stopped) fail("本地控制服务关闭失败：", stopped.error());
    return;
  }
  if (discovery_file_) {
    if (auto removed = remove_discovery_file(*discovery_file_); !removed) {
      // A failed removal is only logged, and the status stays disabled.
      config::log_error(kLogTarget, fmt::format("删除本地发现文件失败：{}", removed.error()));
    }
  }
  if (credentials_ && credentials_->has_credential()) {
    if (auto revoked = credentials_->revoke_credential(); !revoked) {
      fail("撤销本地控制凭据失败：", revoked.error());
    }
  }
}

void LocalControlRuntime::remember_port(std::uint16_t port) {
  // When this port is already remembered, the configuration file is not written.
  if (wiring_.config.shared().with([](config::AppConfig& c) { return c.externalControl.lastPort; }) == port) return;
  auto written = wiring_.config.update_config_file([port](config::AppConfig& copy) -> config::ChangeOutcome {
    copy.externalControl.lastPort = port;
    return {};
  });
  if (!written) {
    const config::UserError& error = written.error();
    // The error's detail is logged when present, otherwise its code.
    config::log_warn("config", fmt::format("保存本地服务端口失败：{}", error.detail.value_or(error.code)));
  }
}

void LocalControlRuntime::set_runtime_status(RuntimeStatusKind kind, std::optional<std::string> message) {
  {
    std::lock_guard lock(status_mutex_);
    kind_ = kind;
    message_ = std::move(message);
  }
  emit_local_control_status();
}

void LocalControlRuntime::fail(std::string_view log_prefix, ApiErrorKind error) {
  // The status message and the log line both use the text of the kind's error body.
  const std::string message = error_body_for_kind(error).message;
  config::log_error(kLogTarget, fmt::format("{}{}", log_prefix, message));
  set_runtime_status(RuntimeStatusKind::Error, message);
}

void LocalControlRuntime::emit_local_control_status() {
  if (!wiring_.emit_event) return;
  try {
    wiring_.emit_event(kStatusEvent, serialize_runtime_status(runtime_status_snapshot()));
  } catch (...) {
    // A failed emit is ignored; the interface reads the status again on its own.
  }
}

}  // namespace vantrel::local_control
