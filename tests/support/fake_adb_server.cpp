/*
 * Runs a loopback TCP server for tests that speaks the adb host framing. An acceptor thread waits
 * on the listener and starts one thread per connection. Each connection thread reads a single
 * request with a four-hex-digit length prefix, records it with its arrival time, takes the next
 * script registered for it and plays its steps. A stop eventfd written by the destructor wakes
 * every poll, so the acceptor and connection threads end and can be joined. Streams fan test-sent
 * bytes out to every attached connection, each through its own queue and wake eventfd.
 */
#include "support/fake_adb_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <stdexcept>

#include <fmt/format.h>

namespace vantrel::testing {
namespace {

// Longest wait for each read of the request; a client that stays silent this long has its
// connection closed without a reply.
constexpr std::chrono::milliseconds kRequestLimit{5000};

platform::UniqueFd loopback_listener(std::uint16_t& port) {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    throw std::runtime_error("bind failed");
  }
  socklen_t size = sizeof(address);
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("getsockname failed");
  }
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

// Queues a copy of the bytes on every outlet attached now and signals its eventfd, all under the
// stream mutex so an attach or detach cannot interleave; connections that attach later never see
// these bytes.
void FakeAdbStream::send(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  for (const auto& outlet : outlets_) {
    outlet->queued.emplace_back(bytes);
    wake(*outlet);
  }
}

// Sets closed_ so that outlets attaching later start closed (attach copies it), and flags every
// current outlet; each serving loop still sends what it already took from its queue before it
// ends.
void FakeAdbStream::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (const auto& outlet : outlets_) {
    outlet->closed = true;
    wake(*outlet);
  }
}

// Compares against attach_count_, which only grows, rather than the current outlet count, so
// connections that already detached still count; false when the limit passes first.
bool FakeAdbStream::wait_attached(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return attached_changed_.wait_for(lock, limit, [&] { return attach_count_ >= count; });
}

std::size_t FakeAdbStream::attached() const {
  std::lock_guard lock(mutex_);
  return outlets_.size();
}

// The eventfd is made before the lock is taken, and made non-blocking so the serving loop's drain
// read never stalls; the notify wakes wait_attached callers.
std::shared_ptr<FakeAdbStream::Outlet> FakeAdbStream::attach() {
  auto outlet = std::make_shared<Outlet>();
  outlet->wake = platform::UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!outlet->wake) throw std::runtime_error("eventfd failed");
  std::lock_guard lock(mutex_);
  outlet->closed = closed_;
  outlets_.push_back(outlet);
  ++attach_count_;
  attached_changed_.notify_all();
  return outlet;
}

// Removes the outlet from the fan-out list; attach_count_ is left unchanged.
void FakeAdbStream::detach(const std::shared_ptr<Outlet>& outlet) {
  std::lock_guard lock(mutex_);
  std::erase(outlets_, outlet);
}

// Adds one to the outlet's eventfd counter, making it readable for the serving poll; the write
// result is ignored.
void FakeAdbStream::wake(const Outlet& outlet) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(outlet.wake.get(), &one, sizeof(one));
}

// The listener and stop eventfd must exist before the acceptor thread starts polling them; up to
// 16 pending connections may wait in the backlog.
FakeAdbServer::FakeAdbServer() {
  listener_ = loopback_listener(port_);
  if (::listen(listener_.get(), 16) != 0) throw std::runtime_error("listen failed");
  stop_ = platform::UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!stop_) throw std::runtime_error("eventfd failed");
  acceptor_ = std::thread([this] { accept_loop(); });
}

// Nothing ever reads the stop eventfd, so once written it stays readable; every present and later
// poll on it returns, which ends the acceptor, holds, pauses and streams.
FakeAdbServer::~FakeAdbServer() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(stop_.get(), &one, sizeof(one));
  acceptor_.join();
  // The acceptor has ended, so no connection thread is added any more.
  for (auto& connection : connections_) connection.join();
}

// Appends to the list for that request payload; the key is matched byte for byte against the
// request text after its length prefix.
void FakeAdbServer::on(std::string request, FakeAdbScript script) {
  std::lock_guard lock(mutex_);
  scripts_[std::move(request)].push_back(std::move(script));
}

std::vector<std::string> FakeAdbServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// script_for pushes requests_ and arrivals_ together, so index i of each describes the same
// request.
std::vector<std::chrono::steady_clock::time_point> FakeAdbServer::arrivals(std::string_view request) const {
  std::lock_guard lock(mutex_);
  std::vector<std::chrono::steady_clock::time_point> times;
  for (std::size_t i = 0; i < requests_.size(); ++i) {
    if (requests_[i] == request) times.push_back(arrivals_[i]);
  }
  return times;
}

// For example, frame("host:version") gives "000chost:version", with the twelve-byte length as four
// lowercase hex digits.
std::string FakeAdbServer::frame(std::string_view payload) { return fmt::format("{:04x}{}", payload.size(), payload); }

// Polls the fd together with the stop eventfd, and a negative limit waits forever. EINTR retries
// with the full limit again. A stop wins even when fd is also readable, and a time-out or poll
// error also gives false.
bool FakeAdbServer::wait_readable(int fd, std::chrono::milliseconds limit) const {
  pollfd waits[2] = {{fd, POLLIN, 0}, {stop_.get(), POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(waits, 2, static_cast<int>(limit.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || waits[1].revents != 0) return false;
    return true;
  }
}

// Recomputes the remaining time on each pass so an interrupted poll does not lengthen the pause;
// true when the deadline passes, false as soon as the stop eventfd is readable.
bool FakeAdbServer::sleep_unless_stopped(std::chrono::milliseconds limit) const {
  pollfd wait{stop_.get(), POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
    if (ready > 0) return false;
  }
}

// Each accepted connection gets its own thread, stored under mutex_; a failed accept is skipped,
// and the loop returns only when stop fires.
void FakeAdbServer::accept_loop() {
  for (;;) {
    if (!wait_readable(listener_.get(), std::chrono::milliseconds(-1))) return;
    platform::UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, fd = std::move(connection)]() mutable { serve(std::move(fd)); });
  }
}

// Records every request, known or not, before looking it up. With scripts A and B registered, the
// first connection gets A, the second gets B, and later ones get B again, since the last script is
// never erased. An unknown request gets a single FAIL frame that names it.
FakeAdbScript FakeAdbServer::script_for(const std::string& request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(request);
  arrivals_.push_back(std::chrono::steady_clock::now());
  const auto found = scripts_.find(request);
  if (found == scripts_.end() || found->second.empty()) {
    return {FakeAdbStep::send(fail(fmt::format("unknown host service '{}'", request)))};
  }
  FakeAdbScript script = found->second.front();
  if (found->second.size() > 1) found->second.erase(found->second.begin());
  return script;
}

void FakeAdbServer::serve(platform::UniqueFd connection) {
  // Read exactly one framed request.
  std::string received;
  // At first only the four length digits are wanted; once they arrive, wanted grows to 4 + length,
  // so "000chost:version" is read as 4 bytes, then 12 more.
  std::size_t wanted = 4;
  bool have_length = false;
  while (received.size() < wanted) {
    if (!wait_readable(connection.get(), kRequestLimit)) return;
    char chunk[512];
    // Never reads past the current target, so bytes sent after the request stay in the socket.
    const std::size_t room = std::min(sizeof(chunk), wanted - received.size());
    const ssize_t got = ::recv(connection.get(), chunk, room, 0);
    if (got <= 0) return;
    received.append(chunk, static_cast<std::size_t>(got));
    // The check happens only at exactly four bytes, which room guarantees is reached. Non-hex
    // digits or a partial parse end the connection without a reply, and a length of zero gives an
    // empty request.
    if (!have_length && received.size() == 4) {
      std::size_t length = 0;
      const auto parsed = std::from_chars(received.data(), received.data() + 4, length, 16);
      if (parsed.ec != std::errc{} || parsed.ptr != received.data() + 4) return;
      have_length = true;
      wanted = 4 + length;
    }
  }

  // The payload after the four length digits selects the script; when serve returns, the
  // connection closes as its UniqueFd goes out of scope.
  for (const FakeAdbStep& step : script_for(received.substr(4))) {
    switch (step.kind) {
      case FakeAdbStep::Kind::Send:
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; a failed send ends the script.
        if (::send(connection.get(), step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL) < 0) return;
        break;
      case FakeAdbStep::Kind::Pause:
        if (!sleep_unless_stopped(step.pause)) return;
        break;
      case FakeAdbStep::Kind::Stream:
        // A stream step keeps the connection until it ends, and no step after it runs.
        serve_stream(connection.get(), *step.stream);
        return;
      case FakeAdbStep::Kind::Hold:
        // Ends when the client closes (readable at end of stream) or the server stops.
        while (wait_readable(connection.get(), std::chrono::milliseconds(-1))) {
          char sink[256];
          // Discards whatever the client sends; a zero-byte recv means the client closed.
          if (::recv(connection.get(), sink, sizeof(sink), 0) <= 0) return;
        }
        return;
    }
  }
}

void FakeAdbServer::serve_stream(int connection, FakeAdbStream& stream) const {
  // Each send goes out at once, as the real server's notifications do, not held back for an ACK.
  const int no_delay = 1;
  ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof(no_delay));
  // Attaching happens only after the request was read, so sends made before this point do not
  // reach this connection.
  const auto outlet = stream.attach();
  for (;;) {
    std::deque<std::string> sends;
    bool closed = false;
    {
      std::lock_guard lock(stream.mutex_);
      // Swapping the queue out under the stream mutex lets the sends run without holding it;
      // reading closed in the same critical section ensures queued bytes go out before the loop
      // ends.
      sends.swap(outlet->queued);
      closed = outlet->closed;
    }
    for (const std::string& bytes : sends) {
      if (::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) closed = true;
    }
    if (closed) break;
    // Waits with no time-out on the outlet's wake eventfd, client input and the server stop.
    pollfd waits[3] = {{outlet->wake.get(), POLLIN, 0}, {connection, POLLIN, 0}, {stop_.get(), POLLIN, 0}};
    const int ready = ::poll(waits, 3, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || waits[2].revents != 0) break;
    if (waits[1].revents != 0) {
      char sink[256];
      // Client bytes are discarded; end of stream or an error ends serving.
      if (::recv(connection, sink, sizeof(sink), 0) <= 0) break;
    }
    if (waits[0].revents != 0) {
      // Reading the eventfd resets its counter so the next poll blocks until another send or
      // close; the queue itself is checked at the top of the loop.
      std::uint64_t count = 0;
      [[maybe_unused]] const auto drained = ::read(outlet->wake.get(), &count, sizeof(count));
    }
  }
  // After detaching, further sends no longer queue bytes for this connection.
  stream.detach(outlet);
}

// The bound socket is dropped as soon as the port is read, so the port is only known free at the
// moment of the call.
std::uint16_t unused_loopback_port() {
  std::uint16_t port = 0;
  loopback_listener(port);
  return port;
}

// The environment holds only ANDROID_ADB_SERVER_PORT, set to the port in decimal.
platform::Environment adb_server_env(std::uint16_t port) {
  return platform::Environment({{"ANDROID_ADB_SERVER_PORT", std::to_string(port)}});
}

}  // namespace vantrel::testing
