#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "local_control/api_routes.hpp"
#include "local_control/http_exchange.hpp"

namespace vantrel::local_control {

struct HttpServerLimits {
  // Above the 32 device requests allowed in flight, so that the limit decides and not the pool.
  std::size_t worker_threads = 64;
  // The longest wait for the next bytes of a request, and for the peer to take bytes of an answer.
  std::chrono::milliseconds read_timeout = std::chrono::seconds(5);
  std::chrono::milliseconds write_timeout = std::chrono::seconds(5);
  // The whole head and body of one request must arrive within this, however slowly it trickles in.
  std::chrono::milliseconds request_read_limit = std::chrono::seconds(10);
  std::chrono::milliseconds keep_alive_timeout = std::chrono::seconds(5);
  // Counted per connection, across its waits between requests.
  std::size_t keep_alive_max_requests = 100;
  // How long the worker that answered a request waits for the next one on the same connection before
  // handing the connection back to wait without a worker. A client that sends its next request as soon
  // as it has the answer is served without that hand-over.
  std::chrono::milliseconds next_request_linger = std::chrono::milliseconds(2);
  std::size_t head_size_limit = 64 * 1024;
  std::size_t body_size_limit = 16384;
  // Connections waiting for a complete request head (new, idle between requests, or with a head still
  // arriving) hold no worker; beyond this many the one that has waited longest is closed.
  std::size_t waiting_connection_limit = 128;
  // How long a stop lets requests being handled finish before it closes their connections.
  std::chrono::milliseconds graceful_stop_limit = std::chrono::seconds(3);
  // How long a stop then waits for handlers still running. Past it the stop logs them and returns; the
  // server is left to them and never destroyed, since they still use it.
  std::chrono::milliseconds handler_exit_limit = std::chrono::seconds(2);
};

// Routes a request once its head has arrived, before any of its body is read. What it uses must live as
// long as it does: a server whose handlers outlast its stop keeps its router for good.
using RequestRouter = std::function<RouteOutcome(const HttpRequestHead&)>;

// The cpp-httplib version the server's use of the library's internals was checked against (see Impl).
inline constexpr std::string_view kCheckedHttpLibraryVersion = "0.11.4";
// The version this build was compiled with.
std::string_view http_library_version();

// An HTTP/1.1 server on 127.0.0.1 only. A connection waits for its request head without a worker, but
// for the short linger a worker gives a new connection or one it has just answered, so that slow or
// half-sent requests cannot keep complete ones waiting. It owns its
// connections, so that a stop can close idle ones and half-sent requests at once and every other one
// after a bounded wait. It hands the router the request head as sent (header values are never
// percent-decoded on the way) without its Range headers, since every answer is whole, and refuses a
// request whose Content-Length and Transfer-Encoding headers disagree with 400, closing the connection.
class LoopbackHttpServer {
 public:
  // Binds 127.0.0.1 on `port`, or on a port the system picks when it is 0, and listens. A failure names
  // the step and carries the system's text ("bind 127.0.0.1:8080: Address already in use").
  static std::expected<std::unique_ptr<LoopbackHttpServer>, std::string> bind(std::uint16_t port,
                                                                               const HttpServerLimits& limits);

  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t port() const;

  // Serves on a thread of its own until stop(); connections are taken as soon as this returns. Should
  // serving end before the stop (the accept loop failed or threw), an ERROR line under
  // "local-control" says why.
  void start(RequestRouter router);

  // Stops accepting, closes idle connections and those whose head has not fully arrived, lets the
  // requests being handled finish for up to the graceful limit, then closes every connection and waits
  // for their handlers up to the handler exit limit. Safe to call more than once.
  void stop();

  class Impl;

 private:
  explicit LoopbackHttpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel::local_control
