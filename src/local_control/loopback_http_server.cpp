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
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <httplib.h>

#include "config/logger.hpp"
#include "local_control/api_response.hpp"
#include "local_control/log_target.hpp"
#include "local_control/waiting_connections.hpp"
#include "platform/file_io.hpp"
#include "platform/printable_text.hpp"

namespace vantrel::local_control {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kListenBacklog = 128;
constexpr auto kStartWaitLimit = 2s;
constexpr auto kStopRetryPause = 10ms;
constexpr std::size_t kReadChunk = 4096;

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

void close_connection(int fd) {
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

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

// The accepting thread hands each new connection over at once: process_and_close_socket gives it to a
// free worker or to the waiting connections, never to a queue of the library's own.
class HandOverAtOnce final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

// The bytes of one connection whose request head has arrived, buffered, with every further wait bounded:
// each wait for data by the read time-out and all reads of one request together by the request's
// deadline.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int fd, const HttpServerLimits& limits, std::string bytes, Clock::time_point deadline)
      : fd_(fd), limits_(limits), buffer_(std::move(bytes)), deadline_(deadline) {}

  // What has been read from the connection and not yet handed to the server.
  std::string_view buffered() const { return std::string_view(buffer_).substr(begin_); }

  std::string take_buffered() {
    std::string rest = buffer_.substr(begin_);
    buffer_.clear();
    begin_ = 0;
    return rest;
  }

  // Puts `head` in place of the first `length` buffered bytes.
  void replace_head(std::size_t length, std::string_view head) { buffer_.replace(begin_, length, head); }

  void set_deadline(Clock::time_point deadline) { deadline_ = deadline; }

  enum class Arrival { Bytes, Nothing, Closed };

  // Adds to the buffer what arrives until `until`; nothing is waited for once it has passed.
  Arrival receive_until(Clock::time_point until) {
    if (begin_ > 0) {
      buffer_.erase(0, begin_);
      begin_ = 0;
    }
    const auto left = until - Clock::now();
    if (left <= Clock::duration::zero() || !poll_for(fd_, POLLIN, left)) return Arrival::Nothing;
    std::array<char, kReadChunk> chunk{};
    const ssize_t received = receive(chunk, MSG_DONTWAIT);
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Arrival::Nothing;
    if (received <= 0) return Arrival::Closed;
    buffer_.append(chunk.data(), static_cast<std::size_t>(received));
    return Arrival::Bytes;
  }

  bool is_readable() const override {
    if (begin_ < buffer_.size()) return true;
    const auto left = deadline_ - Clock::now();
    return left > Clock::duration::zero() &&
           poll_for(fd_, POLLIN, std::min<Clock::duration>(left, limits_.read_timeout));
  }

  bool is_writable() const override { return poll_for(fd_, POLLOUT, limits_.write_timeout); }

  ssize_t read(char* ptr, size_t size) override {
    if (begin_ == buffer_.size()) {
      if (!is_readable()) return -1;
      std::array<char, kReadChunk> chunk{};
      const ssize_t received = receive(chunk, 0);
      if (received <= 0) return received < 0 ? -1 : 0;
      buffer_.assign(chunk.data(), static_cast<std::size_t>(received));
      begin_ = 0;
    }
    const std::size_t count = std::min(size, buffer_.size() - begin_);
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
  // One recv into the chunk, tried again when a signal cut it short.
  ssize_t receive(std::array<char, kReadChunk>& chunk, int flags) const {
    ssize_t received = 0;
    do {
      received = ::recv(fd_, chunk.data(), chunk.size(), flags);
    } while (received < 0 && errno == EINTR);
    return received;
  }

  int fd_;
  const HttpServerLimits& limits_;
  std::string buffer_;
  std::size_t begin_ = 0;
  Clock::time_point deadline_;
};

// One request between its head and its answer.
struct RequestScope {
  HttpRequestHead head;
  std::optional<BodyContinuation> pending;
  bool close_after = false;
};

// The request this thread is handling. The library runs a request's handlers on the thread that called
// process_request, so they find its scope here rather than in a table shared by every worker.
thread_local RequestScope* handled_scope = nullptr;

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

// A listening socket on 127.0.0.1, or the failed step with the system's text. Without SO_REUSEPORT:
// nothing else may bind this port beside us.
std::expected<platform::UniqueFd, std::string> listen_on_loopback(std::uint16_t port) {
  const auto failed = [port](std::string_view step) {
    const int error = errno;
    return std::unexpected(fmt::format("{} 127.0.0.1:{}: {}", step, port, platform::error_text(error)));
  };
  platform::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return failed("socket");
  const int yes = 1;
  ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return failed("bind");
  // A burst of clients must not have its connections dropped.
  if (::listen(socket.get(), kListenBacklog) != 0) return failed("listen");
  return socket;
}

std::expected<std::uint16_t, std::string> local_port(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET) {
    const int error = errno;
    return std::unexpected(fmt::format("getsockname: {}", platform::error_text(error)));
  }
  return ntohs(address.sin_port);
}

WaitingLimits waiting_limits(const HttpServerLimits& limits) {
  return WaitingLimits{limits.keep_alive_timeout, limits.read_timeout, limits.request_read_limit,
                       limits.head_size_limit, limits.waiting_connection_limit};
}

}  // namespace

std::string_view http_library_version() { return CPPHTTPLIB_VERSION; }

// The server leans on cpp-httplib past its public face, as checked against kCheckedHttpLibraryVersion:
// it derives from httplib::Server to call the protected process_request with a stream of its own; it
// shows the library a head without Range headers (so the library never turns an answer into a partial
// one) and the path "/" (so the library's regular-expression router matches one short text, whatever
// the target). A new library version must be checked against all three before the pin moves; the
// server's tests fail until then.
class LoopbackHttpServer::Impl final : public httplib::Server {
 public:
  explicit Impl(const HttpServerLimits& limits) : limits_(limits) {
    new_task_queue = [] { return new HandOverAtOnce; };
    set_payload_max_length(limits_.body_size_limit);
    set_read_timeout(limits_.read_timeout);
    set_write_timeout(limits_.write_timeout);
    // Only the Keep-Alive header shows this; the waiting connections keep their own time. Rounded down,
    // so that a client never counts on a connection longer than it is kept.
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

  // The listening socket is made here rather than by the library, whose bind reports no cause; the
  // library's accept loop (listen_after_bind) serves on whatever its svr_sock_ holds.
  std::expected<void, std::string> bind_loopback(std::uint16_t port) {
    auto listener = listen_on_loopback(port);
    if (!listener) return std::unexpected(std::move(listener.error()));
    const auto bound = local_port(listener->get());
    if (!bound) return std::unexpected(bound.error());
    port_ = *bound;
    svr_sock_ = listener->release();
    return {};
  }

  std::uint16_t port() const { return port_; }

  void start_serving(RequestRouter router) {
    router_ = std::move(router);
    workers_ = std::make_unique<httplib::ThreadPool>(limits_.worker_threads);
    waiting_ = std::make_unique<WaitingConnections>(waiting_limits(limits_),
                                                    [this](ReadyConnection ready) { hand_to_worker(std::move(ready)); });
    serve_thread_ = std::thread([this] {
      // Nothing is accepted after this; the service answers nothing more, so the log must say why.
      try {
        if (!listen_after_bind() && !is_closing()) log_serving_ended("接受连接失败");
      } catch (const std::exception& error) {
        log_serving_ended(error.what());
      } catch (...) {
        log_serving_ended("未知错误");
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
      if (stopped_) return;
      stopped_ = true;
      closing_ = true;
    }
    if (serve_thread_.joinable()) {
      wait_for_serving_end(Clock::time_point::max());
      serve_thread_.join();
    } else {
      // Bound but never served: only the listening socket is to be closed.
      const socket_t listener = svr_sock_.exchange(INVALID_SOCKET);
      if (listener != INVALID_SOCKET) ::close(listener);
    }
    // Idle connections and half-sent requests go at once.
    if (waiting_) waiting_->stop();
    if (!workers_) return;

    const auto graceful_end = Clock::now() + limits_.graceful_stop_limit;
    std::unique_lock lock(connections_mutex_);
    if (!handed_ended_.wait_until(lock, graceful_end, [this] { return handed_.empty(); })) {
      for (const int fd : handed_) ::shutdown(fd, SHUT_RDWR);
    }
    // Device actions have been asked to give up by now, and every connection is closed: a handler still
    // running is stuck in what it called.
    if (!handed_ended_.wait_for(lock, limits_.handler_exit_limit, [this] { return handed_.empty(); })) {
      handlers_outlived_stop_ = true;
      const std::size_t running = handed_.size();
      lock.unlock();
      config::log_warn(kLogTarget, fmt::format("本地控制服务停止时仍有 {} 个请求在 {} 毫秒后未结束，不再等待", running,
                                               limits_.handler_exit_limit.count()));
      return;
    }
    lock.unlock();
    workers_->shutdown();
  }

  bool handlers_outlived_stop() {
    std::lock_guard lock(connections_mutex_);
    return handlers_outlived_stop_;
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

  // Runs on the accepting thread for every new connection.
  bool process_and_close_socket(socket_t fd) override {
    set_close_on_exec(fd);
    // An answer goes out as a head and a body; without this the body would wait for the peer's
    // delayed acknowledgement.
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    // While a worker is free it waits the linger for the first head itself, sparing the hand-over;
    // beyond that, new connections wait without a worker like every other.
    if (!hand_to_free_worker(fd)) waiting_->add(fd);
    return true;
  }

  bool hand_to_free_worker(int fd) {
    if (limits_.next_request_linger <= std::chrono::milliseconds::zero()) return false;
    {
      std::lock_guard lock(connections_mutex_);
      if (closing_ || handed_.size() >= limits_.worker_threads) return false;
      handed_.insert(fd);
    }
    workers_->enqueue([this, fd] { serve_connection(ReadyConnection{fd, {}, {}, 0}); });
    return true;
  }

  void hand_to_worker(ReadyConnection ready) {
    {
      std::lock_guard lock(connections_mutex_);
      if (closing_) {
        close_connection(ready.fd);
        return;
      }
      handed_.insert(ready.fd);
    }
    workers_->enqueue([this, ready = std::move(ready)]() mutable { serve_connection(std::move(ready)); });
  }

  // Answers the connection's requests, reading each head itself while its bytes are there or come within
  // the linger; gives the connection back to wait for its next head without a worker, or closes it.
  void serve_connection(ReadyConnection ready) {
    const int fd = ready.fd;
    // A head the watcher handed on keeps the deadline it was given there.
    const bool came_with_head = request_head_length(ready.bytes).has_value();
    ConnectionStream stream(fd, limits_, std::move(ready.bytes), ready.request_deadline);
    bool wait_again = false;
    std::size_t answered = ready.answered;
    for (; answered < limits_.keep_alive_max_requests && !is_closing(); ++answered) {
      const auto head_length = next_head(stream, wait_again);
      if (!head_length) break;
      if (answered > ready.answered || !came_with_head) stream.set_deadline(Clock::now() + limits_.request_read_limit);
      const std::string head = without_range_headers(stream.buffered().substr(0, *head_length));
      stream.replace_head(*head_length, head);

      RequestScope scope;
      bool head_taken = false;
      bool connection_closed = false;
      const bool last = answered + 1 == limits_.keep_alive_max_requests;
      const bool ok = process_request(stream, last, connection_closed, [&](httplib::Request& req) {
        scope.head = HttpRequestHead{req.method, req.target, parse_raw_header_lines(head), false};
        scope.head.has_body = announces_body(scope.head);
        // The library has percent-decoded the values; from here on it sees them as they were sent.
        req.headers.clear();
        for (const auto& [name, value] : scope.head.headers) req.headers.emplace(name, value);
        // A request without either header has no body; left alone, the library would read to the end
        // of the connection.
        if (!scope.head.first_header("Content-Length") && !scope.head.first_header("Transfer-Encoding")) {
          req.headers.emplace("Content-Length", "0");
        }
        // Routing is ours, by the head's target. The library's router only has to find the one body
        // handler, and its regular expressions take stack in proportion to the text they match.
        req.path = "/";
        head_taken = true;
        handled_scope = &scope;
      });
      handled_scope = nullptr;
      // A head the library refused leaves the stream at an unknown place: nothing more is read from it.
      if (!head_taken) break;
      if (!ok || connection_closed || scope.close_after || last) break;
    }
    std::string rest = wait_again ? stream.take_buffered() : std::string();
    {
      std::lock_guard lock(connections_mutex_);
      handed_.erase(fd);
      if (closing_) wait_again = false;
      handed_ended_.notify_all();
    }
    if (wait_again) {
      waiting_->add(fd, std::move(rest), answered);
    } else {
      close_connection(fd);
    }
  }

  // The length of the next request's head once it is all here, within the linger. Nothing when the
  // connection is to wait for it without a worker (`wait_again` is then set) or to be closed: its peer
  // closed it, or the head outgrew the limit.
  std::optional<std::size_t> next_head(ConnectionStream& stream, bool& wait_again) {
    const auto until = Clock::now() + limits_.next_request_linger;
    for (;;) {
      const std::string_view buffered = stream.buffered();
      if (const auto length = request_head_length(buffered)) {
        if (*length > limits_.head_size_limit) return std::nullopt;
        return length;
      }
      if (buffered.size() > limits_.head_size_limit) return std::nullopt;
      switch (stream.receive_until(until)) {
        case ConnectionStream::Arrival::Bytes:
          continue;
        case ConnectionStream::Arrival::Nothing:
          wait_again = true;
          return std::nullopt;
        case ConnectionStream::Arrival::Closed:
          return std::nullopt;
      }
    }
  }

  httplib::Server::HandlerResponse before_body(const httplib::Request&, httplib::Response& res) {
    RequestScope* scope = handled_scope;
    if (!scope) {
      write_answer(error_response(ApiErrorKind::InternalError), res);
      return HandlerResponse::Handled;
    }
    std::optional<HttpAnswer> answer;
    if (has_conflicting_body_length(scope->head)) {
      // Where the body ends is in doubt, and with it where the next request begins.
      answer = error_response(ApiErrorKind::InvalidRequest);
      scope->close_after = true;
    } else {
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
    }
    write_answer(*answer, res);
    // The body was never read, so the connection cannot carry another request.
    if (scope->head.has_body) scope->close_after = true;
    if (scope->close_after) res.set_header("Connection", "close");
    return HandlerResponse::Handled;
  }

  void after_body(const httplib::Request& req, httplib::Response& res) {
    RequestScope* scope = handled_scope;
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

  bool is_closing() const { return closing_.load(); }

  static void log_serving_ended(std::string_view reason) {
    config::log_error(kLogTarget, fmt::format("本地控制服务停止接受连接：{}", platform::printable_text(reason)));
  }

  HttpServerLimits limits_;
  std::uint16_t port_ = 0;
  RequestRouter router_;
  std::unique_ptr<httplib::ThreadPool> workers_;
  std::unique_ptr<WaitingConnections> waiting_;

  std::mutex connections_mutex_;
  std::condition_variable handed_ended_;
  // Connections whose head has arrived, from their hand-over to a worker until the worker lets go.
  std::unordered_set<int> handed_;
  // Set under connections_mutex_; read without it once per request.
  std::atomic<bool> closing_ = false;
  bool stopped_ = false;
  bool handlers_outlived_stop_ = false;

  std::mutex serve_mutex_;
  std::condition_variable serve_ended_;
  bool serving_ended_ = false;
  std::thread serve_thread_;
};

std::expected<std::unique_ptr<LoopbackHttpServer>, std::string> LoopbackHttpServer::bind(
    std::uint16_t port, const HttpServerLimits& limits) {
  auto impl = std::make_unique<Impl>(limits);
  if (auto bound = impl->bind_loopback(port); !bound) return std::unexpected(std::move(bound.error()));
  return std::unique_ptr<LoopbackHttpServer>(new LoopbackHttpServer(std::move(impl)));
}

LoopbackHttpServer::LoopbackHttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

namespace {

// Keeps a server whose handlers outlasted its stop, with its workers and router, for the rest of the
// process: they may still return into it. Never destroyed, as its workers are never joined.
void leave_to_handlers(std::unique_ptr<LoopbackHttpServer::Impl> server) {
  static std::mutex mutex;
  static auto* const left = new std::vector<std::unique_ptr<LoopbackHttpServer::Impl>>();
  std::lock_guard lock(mutex);
  left->push_back(std::move(server));
}

}  // namespace

LoopbackHttpServer::~LoopbackHttpServer() {
  stop();
  if (impl_->handlers_outlived_stop()) leave_to_handlers(std::move(impl_));
}

std::uint16_t LoopbackHttpServer::port() const { return impl_->port(); }

void LoopbackHttpServer::start(RequestRouter router) { impl_->start_serving(std::move(router)); }

void LoopbackHttpServer::stop() { impl_->stop_serving(); }

}  // namespace vantrel::local_control
