#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "local_control/action_gate.hpp"
#include "local_control/api_guard.hpp"
#include "local_control/api_records.hpp"
#include "local_control/credential_store.hpp"
#include "local_control/local_control_core.hpp"
#include "local_control/loopback_http_server.hpp"
#include "local_control/request_window.hpp"

namespace vantrel::local_control {

// What may be tuned for tests and the benchmark; the defaults are the service's own.
struct ServerSettings {
  HttpServerLimits http;
  RequestWindowLimits window;
  RequestWindow::Clock window_clock = &std::chrono::steady_clock::now;
  // How long a stop waits for running connects and disconnects before asking them to give up (and then
  // as long again).
  std::chrono::milliseconds action_drain_limit = std::chrono::seconds(5);
};

struct ServerStartRequest {
  std::filesystem::path discovery_file;
  std::shared_ptr<LocalControlCore> core;
  std::shared_ptr<CredentialStore> credentials;
  std::optional<std::uint16_t> last_port;
};

// One run of the service: its port, token, credential and discovery file, from start to stop.
class LocalControlServer {
 public:
  LocalControlServer(std::shared_ptr<ApiGuardState> guard, std::unique_ptr<LoopbackHttpServer> http,
                     std::filesystem::path discovery_file, std::chrono::milliseconds action_drain_limit);
  // Runs the stop when it has not run yet.
  ~LocalControlServer();
  LocalControlServer(const LocalControlServer&) = delete;
  LocalControlServer& operator=(const LocalControlServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:" and the port.
  const std::string& base_url() const { return base_url_; }

  // Stops taking connects and disconnects and waits for the running ones, shuts the HTTP server down
  // (bounded), removes the discovery file and revokes the credential. Both files are attempted whatever
  // fails; the answer is internal_error when either failed. A second call does nothing.
  std::expected<void, ApiErrorKind> stop_server();

 private:
  // Shared with the HTTP server's router, whose requests use it: a handler that outlasts the stop keeps it.
  std::shared_ptr<ApiGuardState> guard_;
  std::unique_ptr<LoopbackHttpServer> http_;
  std::shared_ptr<ActionGate> gate_;
  std::shared_ptr<CredentialStore> credentials_;
  std::filesystem::path discovery_file_;
  std::chrono::milliseconds action_drain_limit_;
  std::uint16_t port_;
  std::string base_url_;
  bool stopped_ = false;
};

std::string base_url_for_port(std::uint16_t port);

// Binds 127.0.0.1 (the remembered port first, else one the system picks), issues a fresh token, stores
// its hash as the credential, writes the discovery file and serves. service_unavailable when no port can
// be bound (logged with the system's reason); internal_error when a token or a file cannot be made (the
// credential is revoked again when only the discovery file failed).
std::expected<std::unique_ptr<LocalControlServer>, ApiErrorKind> start_local_control_server(
    const ServerStartRequest& request, const ServerSettings& settings = {});

}  // namespace vantrel::local_control
