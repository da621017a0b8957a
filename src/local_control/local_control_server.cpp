/*
 * Starts and stops one run of the local-control service. start_local_control_server binds a
 * loopback port, makes a token, stores its SHA-256 hash as the credential, writes the token into
 * the discovery file and then serves requests through a guard state shared with the router.
 * LocalControlServer holds these pieces, and stop_server undoes them: it drains the action gate,
 * stops the HTTP server, removes the file and revokes the credential.
 */
#include "local_control/local_control_server.hpp"

#include <openssl/crypto.h>

#include <utility>

#include <fmt/format.h>

#include "config/logger.hpp"
#include "local_control/api_routes.hpp"
#include "local_control/bearer_token.hpp"
#include "local_control/discovery_file.hpp"
#include "local_control/log_target.hpp"
#include "platform/clock.hpp"

namespace vantrel::local_control {

namespace {

// Fails with the reason of the last bind tried; the remembered port's failure is only a WARN.
std::expected<std::unique_ptr<LoopbackHttpServer>, std::string> bind_listener(std::optional<std::uint16_t> last_port,
                                                                               const HttpServerLimits& limits) {
  // A remembered port of 0 counts as none, so only one bind is tried.
  if (last_port && *last_port != 0) {
    if (auto server = LoopbackHttpServer::bind(*last_port, limits)) return server;
    config::log_warn(kLogTarget, fmt::format("上次端口 {} 不可用，改用新端口", *last_port));
  }
  // Port 0 lets the system pick a free port; this bind's error is the one returned.
  return LoopbackHttpServer::bind(0, limits);
}

// The token lives only in the discovery file and in this start's memory, which is wiped when done.
class TokenText {
 public:
  explicit TokenText(std::string text) : text_(std::move(text)) {}
  // The token's bytes are wiped on every way out of the start, early failures included.
  ~TokenText() { ::OPENSSL_cleanse(text_.data(), text_.size()); }
  TokenText(const TokenText&) = delete;
  TokenText& operator=(const TokenText&) = delete;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace

std::string base_url_for_port(std::uint16_t port) { return fmt::format("http://127.0.0.1:{}", port); }

LocalControlServer::LocalControlServer(std::shared_ptr<ApiGuardState> guard, std::unique_ptr<LoopbackHttpServer> http,
                                       std::filesystem::path discovery_file,
                                       std::chrono::milliseconds action_drain_limit)
    : guard_(std::move(guard)),
      http_(std::move(http)),
      gate_(guard_->gate),
      credentials_(guard_->credentials),
      discovery_file_(std::move(discovery_file)),
      action_drain_limit_(action_drain_limit),
      port_(guard_->port),
      base_url_(base_url_for_port(port_)) {}

// The destructor cannot report a failure; after an explicit stop this call returns at once.
LocalControlServer::~LocalControlServer() { (void)stop_server(); }

std::expected<void, ApiErrorKind> LocalControlServer::stop_server() {
  // A second call reports success even when the first one failed.
  if (stopped_) return {};
  stopped_ = true;
  // The gate closes first, so no connect or disconnect starts while HTTP shuts down.
  gate_->close_and_drain(action_drain_limit_);
  http_->stop();
  const auto removed = remove_discovery_file(discovery_file_);
  // Both are attempted before either result is checked. A failed removal answers internal_error;
  // otherwise the revoke's own result is returned.
  const auto revoked = credentials_->revoke_credential();
  if (!removed) return std::unexpected(ApiErrorKind::InternalError);
  return revoked;
}

std::expected<std::unique_ptr<LocalControlServer>, ApiErrorKind> start_local_control_server(
    const ServerStartRequest& request, const ServerSettings& settings) {
  // Without a credential store nothing is bound.
  if (!request.credentials) return std::unexpected(ApiErrorKind::InternalError);
  auto bound = bind_listener(request.last_port, settings.http);
  if (!bound) {
    // The error kind carries no text, so this line is the only place the system's reason shows.
    config::log_error(kLogTarget, fmt::format("绑定本地控制端口失败：{}", bound.error()));
    return std::unexpected(ApiErrorKind::ServiceUnavailable);
  }
  std::unique_ptr<LoopbackHttpServer> http = std::move(*bound);
  // This is the port actually bound, which is the system's choice when 0 was asked for.
  const std::uint16_t port = http->port();

  auto generated = generate_token();
  if (!generated) return std::unexpected(ApiErrorKind::InternalError);
  const TokenText token(std::move(*generated));

  CredentialStore& store = *request.credentials;
  // Only the token's hash and the issue time are written.
  if (!write_stored_credential(store.path(), sha256_of(token.text()), platform::now_unix_ms())) {
    return std::unexpected(ApiErrorKind::InternalError);
  }
  // The store is reloaded from the file just written, so it holds what is on disk.
  store.replace_credential(load_stored_credential(store.path()));

  DiscoveryRecord record;
  record.baseUrl = base_url_for_port(port);
  record.token = token.text();
  record.issuedAt = platform::now_unix_ms();
  const auto written = write_discovery_file(request.discovery_file, record);
  ::OPENSSL_cleanse(record.token.data(), record.token.size());
  if (!written) {
    (void)store.revoke_credential();
    config::log_error(kLogTarget, fmt::format("写入本地发现文件失败：{}", written.error()));
    return std::unexpected(ApiErrorKind::InternalError);
  }

  auto gate = std::make_shared<ActionGate>();
  // The guard is shared by the router below and the server object.
  auto guard = std::make_shared<ApiGuardState>(port, request.credentials, gate, request.core, settings.window,
                                               settings.window_clock);
  // The router holds its own reference to the guard, so a request still running after the server
  // is destroyed keeps using it.
  http->start([guard](const HttpRequestHead& head) { return route_request(*guard, head); });
  return std::make_unique<LocalControlServer>(std::move(guard), std::move(http), request.discovery_file,
                                              settings.action_drain_limit);
}

}  // namespace vantrel::local_control
