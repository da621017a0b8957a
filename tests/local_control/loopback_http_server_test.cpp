#include "local_control/loopback_http_server.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/file_io.hpp"
#include "support/eventually.hpp"
#include "support/log_capture.hpp"
#include "support/loopback_listener.hpp"
#include "support/raw_http_client.hpp"

namespace vantrel::local_control {
namespace {

using namespace std::chrono_literals;
using testing::http_request;
using testing::RawHttpConnection;

HttpServerLimits quick_limits() {
  HttpServerLimits limits;
  limits.read_timeout = 500ms;
  limits.request_read_limit = 1500ms;
  limits.keep_alive_timeout = 1s;
  limits.graceful_stop_limit = 300ms;
  limits.head_size_limit = 4096;
  limits.body_size_limit = 64;
  return limits;
}

// Answers every head with its target and the values of its headers, and can hold a request in the
// handler until released.
class EchoRouter {
 public:
  RouteOutcome route(const HttpRequestHead& head) {
    {
      std::lock_guard lock(mutex_);
      heads_.push_back(head);
    }
    if (head.target == "/hold") {
      std::unique_lock lock(mutex_);
      ++held_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
    }
    if (head.method == "POST") {
      return BodyContinuation([](std::string_view body) { return HttpAnswer{200, "text/plain", "body:" + std::string(body), {}}; });
    }
    std::string text = head.method + " " + head.target;
    for (const auto& [name, value] : head.headers) text += "\n" + name + "=" + value;
    return HttpAnswer{200, "text/plain", text, {}};
  }

  void wait_for_held() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return held_ > 0; });
  }

  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  std::size_t requests() {
    std::lock_guard lock(mutex_);
    return heads_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<HttpRequestHead> heads_;
  int held_ = 0;
  bool released_ = false;
};

// A port another program holds is refused with the system's reason, not just refused.
TEST(LoopbackHttpServerBind, SaysWhyAPortCannotBeHad) {
  const testing::LoopbackListener taken("127.0.0.1", 0);
  const auto bound = LoopbackHttpServer::bind(taken.port(), quick_limits());
  ASSERT_FALSE(bound.has_value());
  EXPECT_EQ(bound.error(), "bind 127.0.0.1:" + std::to_string(taken.port()) + ": " + platform::error_text(EADDRINUSE));
}

class LoopbackHttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override { serve(quick_limits()); }
  // A test that failed while a handler was held must not make the server's stop wait out its limits.
  void TearDown() override { router_.release(); }

  // Replaces the server with one that has these limits.
  void serve(const HttpServerLimits& limits) {
    server_.reset();
    auto bound = LoopbackHttpServer::bind(0, limits);
    ASSERT_TRUE(bound.has_value()) << bound.error();
    server_ = std::move(*bound);
    server_->start([this](const HttpRequestHead& head) { return router_.route(head); });
  }

  std::uint16_t port() const { return server_->port(); }

  EchoRouter router_;
  std::unique_ptr<LoopbackHttpServer> server_;
};

TEST_F(LoopbackHttpServerTest, HandsTheRouterTheHeadExactlyAsSent) {
  const auto response = testing::raw_http_exchange(
      port(), "GET /a%20b?x=%41 HTTP/1.1\r\nHost: h%3A1\r\nX-Blank:   padded value \t\r\nEmpty:\r\nhost: second\r\n\r\n");
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->body, "GET /a%20b?x=%41\nHost=h%3A1\nX-Blank=padded value\nhost=second");
}

// The server reaches into the library's internals: the version it was checked against is the one built
// with, and what those internals are used for still holds (a Range header never reaches the library or
// the router and the answer stays whole; a deep target is routed by the head's own target).
TEST_F(LoopbackHttpServerTest, TheHttpLibraryIsTheVersionItsInternalsWereCheckedAgainst) {
  EXPECT_EQ(http_library_version(), kCheckedHttpLibraryVersion);
  std::string deep;
  for (int i = 0; i < 500; ++i) deep += "/a";
  const auto response =
      testing::raw_http_exchange(port(), "GET " + deep + "?x=1 HTTP/1.1\r\nHost: h\r\nRange: bytes=0-2\r\n\r\n");
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, "GET " + deep + "?x=1\nHost=h");
}

TEST_F(LoopbackHttpServerTest, ReadsABodyOnlyWhenTheRouterAsksForIt) {
  const auto with_body = testing::raw_http_exchange(port(), http_request("POST", "/p", {{"Content-Length", "3"}}, "abc"));
  ASSERT_TRUE(with_body.has_value());
  EXPECT_EQ(with_body->body, "body:abc");
  // Neither Content-Length nor Transfer-Encoding: no body, and no wait for the connection's end.
  const auto without = testing::raw_http_exchange(port(), http_request("POST", "/p", {}));
  ASSERT_TRUE(without.has_value());
  EXPECT_EQ(without->body, "body:");
  const auto oversize = testing::raw_http_exchange(port(), http_request("POST", "/p", {{"Content-Length", "65"}}, std::string(65, 'x')));
  ASSERT_TRUE(oversize.has_value());
  EXPECT_EQ(oversize->status, 413);
}

TEST_F(LoopbackHttpServerTest, AnswersPipelinedRequestsOnOneConnection) {
  auto connection = RawHttpConnection::open(port());
  ASSERT_TRUE(connection.has_value());
  ASSERT_TRUE(connection->send(http_request("GET", "/one", {}) + http_request("GET", "/two", {})));
  EXPECT_EQ(connection->read_response()->body, "GET /one");
  EXPECT_EQ(connection->read_response()->body, "GET /two");
}

TEST_F(LoopbackHttpServerTest, DropsAHeadLargerThanTheLimit) {
  auto connection = RawHttpConnection::open(port());
  ASSERT_TRUE(connection.has_value());
  std::string head = "GET / HTTP/1.1\r\n";
  for (int i = 0; i < 100; ++i) head += "X-Filler-" + std::to_string(i) + ": " + std::string(60, 'x') + "\r\n";
  connection->send(head + "\r\n");
  EXPECT_TRUE(connection->wait_until_closed(10s));
  EXPECT_EQ(router_.requests(), 0u);
}

TEST_F(LoopbackHttpServerTest, CutsOffARequestThatTricklesInTooSlowly) {
  auto connection = RawHttpConnection::open(port());
  ASSERT_TRUE(connection.has_value());
  const std::string request = http_request("GET", "/slow", {{"X-Padding", std::string(40, 'x')}});
  const auto started = std::chrono::steady_clock::now();
  bool cut_off = false;
  for (char byte : request) {
    // Each byte comes well within the read time-out; only the whole-request limit ends it.
    if (!connection->send(std::string(1, byte))) {
      cut_off = true;
      break;
    }
    std::this_thread::sleep_for(100ms);
    if (std::chrono::steady_clock::now() - started > 5s) break;
  }
  EXPECT_TRUE(cut_off || connection->wait_until_closed(5s));
  EXPECT_EQ(router_.requests(), 0u);
}

TEST_F(LoopbackHttpServerTest, ClosesAnIdleConnectionAfterTheKeepAliveTime) {
  auto connection = RawHttpConnection::open(port());
  ASSERT_TRUE(connection.has_value());
  EXPECT_TRUE(connection->wait_until_closed(10s));
}

TEST_F(LoopbackHttpServerTest, AStopLetsAHandledRequestFinishWithinTheLimit) {
  // The handler is let go only after the idle connection was seen closed and a pause; the graceful limit
  // runs from that close, so it must outlast the test's own steps however slowly they are scheduled.
  HttpServerLimits limits = quick_limits();
  limits.graceful_stop_limit = 20s;
  serve(limits);
  auto held = RawHttpConnection::open(port());
  ASSERT_TRUE(held.has_value());
  ASSERT_TRUE(held->send(http_request("GET", "/hold", {})));
  router_.wait_for_held();
  auto idle = RawHttpConnection::open(port());
  ASSERT_TRUE(idle.has_value());

  auto stopped = std::async(std::launch::async, [&] { server_->stop(); });
  EXPECT_TRUE(idle->wait_until_closed(5s));
  std::this_thread::sleep_for(100ms);
  router_.release();
  const auto answer = held->read_response();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->body, "GET /hold");
  stopped.get();
  EXPECT_FALSE(RawHttpConnection::open(port()).has_value());
}

TEST_F(LoopbackHttpServerTest, AStopClosesAConnectionWhoseHandlerOutlastsTheLimit) {
  // After closing the connection the stop waits for the handler up to the exit limit; the test looks at
  // the stop within that wait, so the wait must outlast the test's own steps.
  HttpServerLimits limits = quick_limits();
  limits.handler_exit_limit = 60s;
  serve(limits);
  auto held = RawHttpConnection::open(port());
  ASSERT_TRUE(held.has_value());
  ASSERT_TRUE(held->send(http_request("GET", "/hold", {})));
  router_.wait_for_held();

  auto stopped = std::async(std::launch::async, [&] { server_->stop(); });
  EXPECT_TRUE(held->wait_until_closed(10s));
  EXPECT_EQ(stopped.wait_for(0ms), std::future_status::timeout);
  router_.release();
  stopped.get();
}

// The request limit counts every request of a connection, whether the worker that answered the last one
// read the next head itself (a long linger) or the connection waited without a worker in between (none).
TEST(LoopbackHttpServerKeepAlive, AConnectionClosesAfterItsRequestLimit) {
  for (const auto linger : {0ms, 10000ms}) {
    SCOPED_TRACE(linger.count());
    HttpServerLimits limits = quick_limits();
    limits.keep_alive_max_requests = 2;
    limits.next_request_linger = linger;
    EchoRouter router;
    auto bound = LoopbackHttpServer::bind(0, limits);
    ASSERT_TRUE(bound.has_value()) << bound.error();
    (*bound)->start([&router](const HttpRequestHead& head) { return router.route(head); });

    auto connection = RawHttpConnection::open((*bound)->port());
    ASSERT_TRUE(connection.has_value());
    ASSERT_TRUE(connection->send(http_request("GET", "/one", {})));
    const auto first = connection->read_response();
    ASSERT_TRUE(first.has_value());
    EXPECT_NE(first->header("Connection"), "close");
    ASSERT_TRUE(connection->send(http_request("GET", "/two", {})));
    const auto second = connection->read_response();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->body, "GET /two");
    EXPECT_EQ(second->header("Connection"), "close");
    EXPECT_TRUE(connection->wait_until_closed(5s));
    (*bound)->stop();
    EXPECT_EQ(router.requests(), 2u);
  }
}

// A handler stuck past every limit does not hold the stop: the stop returns after the handler exit limit
// and says so in the log. The server stays for the handler, which still gets to return into it.
TEST(LoopbackHttpServerStop, AHandlerThatOutlastsTheExitLimitIsLoggedAndLeftRunning) {
  testing::LogCapture log;
  HttpServerLimits limits = quick_limits();
  limits.graceful_stop_limit = 100ms;
  limits.handler_exit_limit = 200ms;
  auto bound = LoopbackHttpServer::bind(0, limits);
  ASSERT_TRUE(bound.has_value()) << bound.error();
  std::unique_ptr<LoopbackHttpServer> server = std::move(*bound);
  // The router outlives the test's own frame: the stuck handler still holds it after the server is gone.
  auto router = std::make_shared<EchoRouter>();
  server->start([router](const HttpRequestHead& head) { return router->route(head); });
  auto held = RawHttpConnection::open(server->port());
  ASSERT_TRUE(held.has_value());
  ASSERT_TRUE(held->send(http_request("GET", "/hold", {})));
  router->wait_for_held();

  auto stopped = std::async(std::launch::async, [&] { server.reset(); });
  ASSERT_EQ(stopped.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(held->wait_until_closed(5s));
  EXPECT_NE(log.text().find("[WARN] [local-control] 本地控制服务停止时仍有 1 个请求在 200 毫秒后未结束"), std::string::npos)
      << log.text();
  router->release();
}

// The listening socket of this process that is bound to `port`, found among its open descriptors.
std::optional<int> listening_socket_on(std::uint16_t port) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    int accepting = 0;
    socklen_t size = sizeof(accepting);
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &size) != 0 || accepting == 0) continue;
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.sin_family == AF_INET &&
        ntohs(address.sin_port) == port) {
      return fd;
    }
  }
  return std::nullopt;
}

constexpr std::string_view kServingEndedLine = "[ERROR] [local-control] 本地控制服务停止接受连接";

// Once the accept loop gives up on its own, nothing is served any more: the log must say so, while a
// stop asked for says nothing.
TEST_F(LoopbackHttpServerTest, ServingThatEndsBeforeAStopIsLogged) {
  testing::LogCapture log;
  const auto listener = listening_socket_on(port());
  ASSERT_TRUE(listener.has_value());
  // Fails the loop's pending accept as a broken listener would.
  ASSERT_EQ(::shutdown(*listener, SHUT_RDWR), 0);
  EXPECT_TRUE(testing::eventually([&] { return log.text().find(kServingEndedLine) != std::string::npos; }))
      << log.text();
  server_->stop();
}

TEST_F(LoopbackHttpServerTest, AStopAskedForLogsNothing) {
  testing::LogCapture log;
  ASSERT_TRUE(testing::raw_http_exchange(port(), http_request("GET", "/one", {})).has_value());
  server_->stop();
  EXPECT_EQ(log.text().find(kServingEndedLine), std::string::npos) << log.text();
}

// A server whose waits for a request's bytes outlast any test, so that only its own design can keep
// half-sent requests from starving a complete one.
class PatientServerTest : public ::testing::Test {
 protected:
  void start(HttpServerLimits limits = {}) {
    limits.read_timeout = 120s;
    limits.request_read_limit = 120s;
    limits.keep_alive_timeout = 120s;
    limits.graceful_stop_limit = 300ms;
    auto bound = LoopbackHttpServer::bind(0, limits);
    ASSERT_TRUE(bound.has_value()) << bound.error();
    server_ = std::move(*bound);
    server_->start([this](const HttpRequestHead& head) { return router_.route(head); });
  }

  std::vector<RawHttpConnection> open_half_sent(int count) {
    std::vector<RawHttpConnection> connections;
    for (int i = 0; i < count; ++i) {
      auto connection = RawHttpConnection::open(server_->port());
      EXPECT_TRUE(connection.has_value());
      if (!connection) break;
      EXPECT_TRUE(connection->send("GET /half-" + std::to_string(i) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad"));
      connections.push_back(std::move(*connection));
    }
    return connections;
  }

  std::optional<testing::RawHttpResponse> complete_request() {
    auto connection = RawHttpConnection::open(server_->port());
    if (!connection || !connection->send(http_request("GET", "/whole", {}))) return std::nullopt;
    return connection->read_response(30s);
  }

  EchoRouter router_;
  std::unique_ptr<LoopbackHttpServer> server_;
};

TEST_F(PatientServerTest, ACompleteRequestIsAnsweredWhile64HalfSentRequestsAreHeldOpen) {
  start();
  auto half_sent = open_half_sent(64);
  const auto answer = complete_request();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->body, "GET /whole");
  for (auto& connection : half_sent) EXPECT_FALSE(connection.wait_until_closed(0ms));
  EXPECT_EQ(router_.requests(), 1u);

  // The rest of a half-sent request still gets its answer.
  ASSERT_TRUE(half_sent[7].send(": x\r\n\r\n"));
  const auto finished = half_sent[7].read_response();
  ASSERT_TRUE(finished.has_value());
  EXPECT_EQ(finished->body, "GET /half-7\nHost=127.0.0.1\nX-Pad=x");

  // A stop closes every one of them at once.
  server_->stop();
  for (auto& connection : half_sent) EXPECT_TRUE(connection.wait_until_closed(5s));
}

// The same with connections that each had a request answered first: the worker that answered it reads
// no further than the linger, then leaves the half-sent next request to wait without it.
TEST_F(PatientServerTest, ACompleteRequestIsAnsweredWhile64KeptAliveConnectionsHoldHalfSentRequests) {
  start();
  std::vector<RawHttpConnection> half_sent;
  for (int i = 0; i < 64; ++i) {
    auto connection = RawHttpConnection::open(server_->port());
    ASSERT_TRUE(connection.has_value());
    ASSERT_TRUE(connection->send(http_request("GET", "/first", {})));
    ASSERT_TRUE(connection->read_response().has_value());
    ASSERT_TRUE(connection->send("GET /half-" + std::to_string(i) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad"));
    half_sent.push_back(std::move(*connection));
  }
  const auto answer = complete_request();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->body, "GET /whole");
  for (auto& connection : half_sent) EXPECT_FALSE(connection.wait_until_closed(0ms));
  EXPECT_EQ(router_.requests(), 65u);

  ASSERT_TRUE(half_sent[42].send(": y\r\n\r\n"));
  const auto finished = half_sent[42].read_response();
  ASSERT_TRUE(finished.has_value());
  EXPECT_EQ(finished->body, "GET /half-42\nHost=127.0.0.1\nX-Pad=y");
}

TEST_F(PatientServerTest, BeyondTheLimitTheOldestHalfSentRequestsAreGivenUp) {
  HttpServerLimits limits;
  limits.waiting_connection_limit = 4;
  // Every connection waits without a worker from its start, in the order it came.
  limits.next_request_linger = 0ms;
  start(limits);
  auto half_sent = open_half_sent(6);
  const auto answer = complete_request();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->body, "GET /whole");
  // The complete request took the place of one more of them while its head was on its way.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(half_sent[i].wait_until_closed(5s)) << i;
  for (int i = 3; i < 6; ++i) EXPECT_FALSE(half_sent[i].wait_until_closed(0ms)) << i;
}

}  // namespace
}  // namespace vantrel::local_control
