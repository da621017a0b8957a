#include "local_control/loopback_http_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#include <httplib.h>

#include "local_control/api_response.hpp"

namespace vantrel::local_control {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kLoopbackAddress = "127.0.0.1";
constexpr int kListenBacklog = 128;
constexpr auto kStartWaitLimit = 2s;
constexpr auto kStopRetryPause = 10ms;

int poll_milliseconds(Clock::duration wait) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(wait, Clock::duration::zero())).count();
  return static_cast<int>(std::min<std::int64_t>(ms, INT32_MAX));
}

bool poll_for(int fd, short events, Clock::duration wait) {
  pollfd entry{fd, events, 0};
  for (;;) {
    const int ready = ::poll(&entry, 1, poll_milliseconds(wait));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

void set_close_on_exec(int fd) { ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }

void address_of(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  const int result = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                          : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  std::array<char, INET_ADDRSTRLEN> text{};
  if (result != 0 || address.sin_family != AF_INET ||
      !::inet_ntop(AF_INET, &address.sin_addr, text.data(), text.size())) {
    ip.clear();
    port = 0;
    return;
  }
  ip = text.data();
  port = ntohs(address.sin_port);
}

// The bytes of one connection, buffered, with every wait bounded: each wait for data by the read time-out
// and all reads of one request together by the request's deadline. While a request head arrives its bytes
// are kept as sent, up to the head size limit.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int fd, const HttpServerLimits& limits) : fd_(fd), limits_(limits) {}

  void begin_request() {
    capturing_head_ = true;
    head_.clear();
    deadline_ = Clock::now() + limits_.request_read_limit;
  }

  std::string end_head() {
    capturing_head_ = false;
    return std::exchange(head_, {});
  }

  bool has_buffered() const { return begin_ < end_; }

  bool is_readable() const override {
    if (has_buffered()) return true;
    const auto left = deadline_ - Clock::now();
    return left > Clock::duration::zero() &&
           poll_for(fd_, POLLIN, std::min<Clock::duration>(left, limits_.read_timeout));
  }

  bool is_writable() const override { return poll_for(fd_, POLLOUT, limits_.write_timeout); }

  ssize_t read(char* ptr, size_t size) override {
    if (!has_buffered()) {
      if (!is_readable()) return -1;
      ssize_t received = 0;
      do {
        received = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
      } while (received < 0 && errno == EINTR);
      if (received <= 0) return received < 0 ? -1 : 0;
      begin_ = 0;
      end_ = static_cast<std::size_t>(received);
    }
    const std::size_t count = std::min(size, end_ - begin_);
    if (capturing_head_) {
      if (head_.size() + count > limits_.head_size_limit) return -1;
      head_.append(buffer_.data() + begin_, count);
    }
    std::memcpy(ptr, buffer_.data() + begin_, count);
    begin_ += count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t sent = 0;
    do {
      sent = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, false, ip, port); }
  socket_t socket() const override { return fd_; }

 private:
  int fd_;
  const HttpServerLimits& limits_;
  std::array<char, 4096> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool capturing_head_ = false;
  std::string head_;
  Clock::time_point deadline_ = Clock::now();
};

// One request between its head and its answer.
struct RequestScope {
  HttpRequestHead head;
  std::optional<BodyContinuation> pending;
  bool close_after = false;
};

bool announces_body(const HttpRequestHead& head) {
  if (head.first_header("Transfer-Encoding")) return true;
  const auto length = head.first_header("Content-Length");
  return length && length->find_first_not_of('0') != std::string_view::npos;
}

void write_answer(const HttpAnswer& answer, httplib::Response& res) {
  res.status = answer.status;
  for (const auto& [name, value] : answer.headers) res.set_header(name, value);
  if (!answer.content_type.empty()) res.set_content(answer.body, answer.content_type);
}

}  // namespace

class LoopbackHttpServer::Impl final : public httplib::Server {
 public:
  explicit Impl(const HttpServerLimits& limits) : limits_(limits) {
    const std::size_t workers = limits_.worker_threads;
    new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    set_address_family(AF_INET);
    // No SO_REUSEPORT: nothing else may bind this port beside us.
    set_socket_options([](socket_t fd) {
      const int yes = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
      set_close_on_exec(fd);
    });
    set_payload_max_length(limits_.body_size_limit);
    set_read_timeout(limits_.read_timeout);
    set_write_timeout(limits_.write_timeout);
    // Only the Keep-Alive header shows this; the connection loop below keeps its own time.
    const auto keep_alive = std::chrono::duration_cast<std::chrono::seconds>(limits_.keep_alive_timeout);
    set_keep_alive_timeout(std::max<time_t>(1, keep_alive.count()));
    set_pre_routing_handler(
        [this](const httplib::Request& req, httplib::Response& res) { return before_body(req, res); });
    Post(R"([\s\S]*)", [this](const httplib::Request& req, httplib::Response& res) { after_body(req, res); });
    set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
      write_answer(error_response(ApiErrorKind::InternalError), res);
    });
  }

  ~Impl() override { stop_serving(); }

  bool bind_loopback(std::uint16_t port) {
    if (port != 0) {
      if (!bind_to_port(kLoopbackAddress, port)) return false;
      port_ = port;
    } else {
      const int bound = bind_to_any_port(kLoopbackAddress);
      if (bound <= 0) return false;
      port_ = static_cast<std::uint16_t>(bound);
    }
    // The library's own backlog is tiny; a burst of clients must not have its connections dropped.
    ::listen(svr_sock_, kListenBacklog);
    return true;
  }

  std::uint16_t port() const { return port_; }

  void start_serving(RequestRouter router) {
    router_ = std::move(router);
    serve_thread_ = std::thread([this] {
      try {
        listen_after_bind();
      } catch (...) {
        // The worker pool could not be created; the service then simply answers nothing.
      }
      std::lock_guard lock(serve_mutex_);
      serving_ended_ = true;
      serve_ended_.notify_all();
    });
    // Until the loop runs, the library's stop would not reach it.
    const auto give_up = Clock::now() + kStartWaitLimit;
    while (!is_running() && Clock::now() < give_up) {
      std::unique_lock lock(serve_mutex_);
      if (serve_ended_.wait_for(lock, 1ms, [this] { return serving_ended_; })) break;
    }
  }

  void stop_serving() {
    {
      std::lock_guard lock(connections_mutex_);
      if (closing_ && !serve_thread_.joinable()) return;
      closing_ = true;
      if (!serve_thread_.joinable()) {
        // Bound but never served: only the listening socket is to be closed.
        const socket_t listener = svr_sock_.exchange(INVALID_SOCKET);
        if (listener != INVALID_SOCKET) ::close(listener);
        return;
      }
      for (const auto& [fd, handling] : connections_) {
        if (!handling) ::shutdown(fd, SHUT_RDWR);
      }
    }
    const auto graceful_end = Clock::now() + limits_.graceful_stop_limit;
    bool ended = wait_for_serving_end(graceful_end);
    if (!ended) {
      std::lock_guard lock(connections_mutex_);
      for (const auto& [fd, handling] : connections_) ::shutdown(fd, SHUT_RDWR);
    }
    // Ends once the handlers still running return; device actions have been asked to give up by now.
    while (!ended) ended = wait_for_serving_end(Clock::now() + kStopRetryPause);
    serve_thread_.join();
  }

 private:
  // Closes the listener (again, should the loop have started only after an earlier try) and waits for
  // the serving thread until `until`.
  bool wait_for_serving_end(Clock::time_point until) {
    for (;;) {
      if (is_running() && svr_sock_ != INVALID_SOCKET) stop();
      std::unique_lock lock(serve_mutex_);
      if (serve_ended_.wait_for(lock, kStopRetryPause, [this] { return serving_ended_; })) return true;
      if (Clock::now() >= until) return false;
    }
  }

  bool process_and_close_socket(socket_t fd) override {
    set_close_on_exec(fd);
    // An answer goes out as a head and a body; without this the body would wait for the peer's
    // delayed acknowledgement.
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    if (register_connection(fd)) {
      serve_connection(fd);
      forget_connection(fd);
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    return true;
  }

  void serve_connection(int fd) {
    ConnectionStream stream(fd, limits_);
    for (std::size_t served = 0; served < limits_.keep_alive_max_requests; ++served) {
      if (!stream.has_buffered() && !poll_for(fd, POLLIN, limits_.keep_alive_timeout)) return;
      if (is_closing()) return;
      RequestScope scope;
      const httplib::Request* request = nullptr;
      stream.begin_request();
      bool connection_closed = false;
      const bool last = served + 1 == limits_.keep_alive_max_requests;
      const bool ok = process_request(stream, last, connection_closed, [&](httplib::Request& req) {
        scope.head = HttpRequestHead{req.method, req.target, parse_raw_header_lines(stream.end_head()), false};
        scope.head.has_body = announces_body(scope.head);
        // The library has percent-decoded the values; from here on it sees them as they were sent.
        req.headers.clear();
        for (const auto& [name, value] : scope.head.headers) req.headers.emplace(name, value);
        // A request without either header has no body; left alone, the library would read to the end
        // of the connection.
        if (!scope.head.first_header("Content-Length") && !scope.head.first_header("Transfer-Encoding")) {
          req.headers.emplace("Content-Length", "0");
        }
        request = &req;
        enter_request(fd, req, scope);
      });
      // A head the library refused leaves the stream at an unknown place: nothing more is read from it.
      if (!request) return;
      leave_request(fd, request);
      if (!ok || connection_closed || scope.close_after) return;
    }
  }

  httplib::Server::HandlerResponse before_body(const httplib::Request& req, httplib::Response& res) {
    RequestScope* scope = scope_of(req);
    if (!scope) {
      write_answer(error_response(ApiErrorKind::InternalError), res);
      return HandlerResponse::Handled;
    }
    std::optional<HttpAnswer> answer;
    try {
      RouteOutcome outcome = router_(scope->head);
      if (auto* direct = std::get_if<HttpAnswer>(&outcome)) {
        answer = std::move(*direct);
      } else {
        scope->pending = std::move(std::get<BodyContinuation>(outcome));
        return HandlerResponse::Unhandled;
      }
    } catch (...) {
      answer = error_response(ApiErrorKind::InternalError);
    }
    write_answer(*answer, res);
    // The body was never read, so the connection cannot carry another request.
    if (scope->head.has_body) {
      scope->close_after = true;
      res.set_header("Connection", "close");
    }
    return HandlerResponse::Handled;
  }

  void after_body(const httplib::Request& req, httplib::Response& res) {
    RequestScope* scope = scope_of(req);
    if (!scope || !scope->pending) {
      write_answer(error_response(ApiErrorKind::InternalError), res);
      return;
    }
    std::optional<HttpAnswer> answer;
    try {
      answer = (*scope->pending)(req.body);
    } catch (...) {
      answer = error_response(ApiErrorKind::InternalError);
    }
    // Gives back the action's place and permit before the answer goes out.
    scope->pending.reset();
    write_answer(*answer, res);
  }

  bool register_connection(int fd) {
    std::lock_guard lock(connections_mutex_);
    if (closing_) return false;
    connections_[fd] = false;
    return true;
  }

  void forget_connection(int fd) {
    std::lock_guard lock(connections_mutex_);
    connections_.erase(fd);
  }

  bool is_closing() {
    std::lock_guard lock(connections_mutex_);
    return closing_;
  }

  void enter_request(int fd, const httplib::Request& req, RequestScope& scope) {
    {
      std::lock_guard lock(connections_mutex_);
      connections_[fd] = true;
    }
    std::lock_guard lock(scopes_mutex_);
    scopes_[&req] = &scope;
  }

  // The request itself is gone by now; its address only identifies the scope.
  void leave_request(int fd, const httplib::Request* req) {
    {
      std::lock_guard lock(scopes_mutex_);
      scopes_.erase(req);
    }
    std::lock_guard lock(connections_mutex_);
    connections_[fd] = false;
  }

  RequestScope* scope_of(const httplib::Request& req) {
    std::lock_guard lock(scopes_mutex_);
    const auto found = scopes_.find(&req);
    return found == scopes_.end() ? nullptr : found->second;
  }

  HttpServerLimits limits_;
  std::uint16_t port_ = 0;
  RequestRouter router_;

  std::mutex connections_mutex_;
  std::unordered_map<int, bool> connections_;  // descriptor -> a request is being handled on it
  bool closing_ = false;

  std::mutex scopes_mutex_;
  std::unordered_map<const httplib::Request*, RequestScope*> scopes_;

  std::mutex serve_mutex_;
  std::condition_variable serve_ended_;
  bool serving_ended_ = false;
  std::thread serve_thread_;
};

std::unique_ptr<LoopbackHttpServer> LoopbackHttpServer::bind(std::uint16_t port, const HttpServerLimits& limits) {
  auto impl = std::make_unique<Impl>(limits);
  if (!impl->bind_loopback(port)) return nullptr;
  return std::unique_ptr<LoopbackHttpServer>(new LoopbackHttpServer(std::move(impl)));
}

LoopbackHttpServer::LoopbackHttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

LoopbackHttpServer::~LoopbackHttpServer() { stop(); }

std::uint16_t LoopbackHttpServer::port() const { return impl_->port(); }

void LoopbackHttpServer::start(RequestRouter router) { impl_->start_serving(std::move(router)); }

void LoopbackHttpServer::stop() { impl_->stop_serving(); }

}  // namespace vantrel::local_control
