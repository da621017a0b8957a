/*
 * Holds connections that are waiting for a complete request head, without giving any of them a
 * worker. add() queues a connection under a mutex and signals an eventfd. A single watcher thread
 * moves queued connections into its own list, closes the oldest above the connection limit and any
 * past its deadline, polls the rest, and reads whatever has arrived. Once a head is complete
 * within the size limit, the descriptor and its bytes go to the Ready callback and leave this set.
 * stop() raises a flag, wakes the thread and joins it; the thread closes every connection it still
 * holds.
 */
#include "local_control/waiting_connections.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "local_control/http_exchange.hpp"

namespace vantrel::local_control {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 4096;
constexpr auto kWithoutWakeUp = std::chrono::milliseconds(20);

void close_connection(int fd) {
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

// `since` is when the connection was added, `bytes` are what has been read so far, and `answered`
// is carried unchanged into the ReadyConnection.
struct Waiting {
  int fd = -1;
  std::string bytes;
  Clock::time_point since;
  std::optional<Clock::time_point> first_byte;
  Clock::time_point last_byte;
  std::size_t answered = 0;

  // Before any byte arrives, the idle timeout runs from `since`. After that, the earlier of two
  // limits applies. For example, with the first byte at 0 s, the last at 9 s, a read timeout of 5
  // s and a request limit of 10 s, the deadline is min(14 s, 10 s) = 10 s.
  Clock::time_point deadline(const WaitingLimits& limits) const {
    if (!first_byte) return since + limits.idle_timeout;
    return std::min(last_byte + limits.read_timeout, *first_byte + limits.request_read_limit);
  }
};

}  // namespace

class WaitingConnections::Impl {
 public:
  Impl(WaitingLimits limits, Ready on_ready)
      : limits_(limits), on_ready_(std::move(on_ready)), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    thread_ = std::thread([this] { watch(); });
  }

  ~Impl() { stop(); }

  // After a stop the descriptor is closed at once instead of queued, so no connection is left
  // without an owner.
  void add(int fd, std::string bytes, std::size_t answered) {
    {
      std::lock_guard lock(mutex_);
      if (!stopping_) {
        const auto now = Clock::now();
        Waiting waiting{fd, std::move(bytes), now, std::nullopt, now, answered};
        // Bytes of the next request are here already: that request has begun.
        if (!waiting.bytes.empty()) waiting.first_byte = now;
        incoming_.push_back(std::move(waiting));
        wake();
        return;
      }
    }
    close_connection(fd);
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      wake();
    }
    // A second stop must not join the thread or close the descriptor beside the first: it waits for it.
    std::lock_guard joining(join_mutex_);
    // join_mutex_ makes a second stop wait here until the first has joined the thread and closed
    // wake_.
    if (thread_.joinable()) thread_.join();
    if (wake_ >= 0) {
      ::close(wake_);
      wake_ = -1;
    }
  }

 private:
  void wake() {
    const std::uint64_t one = 1;
    if (wake_ >= 0) (void)::write(wake_, &one, sizeof(one));
  }

  void watch() {
    // `waiting` belongs to the thread alone and is read without the lock.
    std::vector<Waiting> waiting;
    std::vector<pollfd> polled;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        for (auto& added : incoming_) waiting.push_back(std::move(added));
        incoming_.clear();
      }
      // Oldest first: the one that has waited longest makes room.
      while (waiting.size() > limits_.connection_limit) {
        close_connection(waiting.front().fd);
        waiting.erase(waiting.begin());
      }
      const auto now = Clock::now();
      std::erase_if(waiting, [&](const Waiting& connection) {
        if (connection.deadline(limits_) > now) return false;
        close_connection(connection.fd);
        return true;
      });

      // If no deadline is nearer, poll still returns within 60 s. The clamp turns a deadline
      // already past into a zero wait.
      auto next_deadline = now + std::chrono::seconds(60);
      polled.assign(1, pollfd{wake_, POLLIN, 0});
      for (const auto& connection : waiting) {
        polled.push_back(pollfd{connection.fd, POLLIN, 0});
        next_deadline = std::min(next_deadline, connection.deadline(limits_));
      }
      // Without its wake-up descriptor the thread looks for new connections often instead.
      if (wake_ < 0) next_deadline = std::min(next_deadline, now + kWithoutWakeUp);
      // Rounding up avoids waking a fraction of a millisecond early and spinning. For example, 1.2
      // ms becomes a 2 ms wait.
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next_deadline - now).count();
      const int ready = ::poll(polled.data(), polled.size(), static_cast<int>(std::clamp<std::int64_t>(wait, 0, 60'000)));
      // A timeout or an error such as EINTR restarts the loop, which runs the deadline sweep
      // again.
      if (ready <= 0) continue;
      if (polled[0].revents != 0) {
        // Reading the eventfd resets its counter; otherwise every later poll would return at once.
        std::uint64_t count = 0;
        (void)::read(wake_, &count, sizeof(count));
      }
      // Entries of `waiting` line up with `polled` from index 1; handled ones are marked and dropped after.
      for (std::size_t i = 0; i < waiting.size(); ++i) {
        // Setting the fd to -1 after a close or hand-over lets the erase below drop the entry
        // without closing it a second time.
        if (polled[i + 1].revents != 0 && !read_some(waiting[i])) waiting[i].fd = -1;
      }
      std::erase_if(waiting, [](const Waiting& connection) { return connection.fd < 0; });
    }
    for (const auto& connection : waiting) close_connection(connection.fd);
    std::lock_guard lock(mutex_);
    for (const auto& connection : incoming_) close_connection(connection.fd);
    incoming_.clear();
  }

  // Reads what has arrived; false once the connection is no longer waiting (handed on or closed).
  bool read_some(Waiting& connection) {
    std::array<char, kReadChunk> chunk{};
    const ssize_t received = ::recv(connection.fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
    // These errors leave the connection waiting for the next poll.
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
    // A zero return means the peer closed its side.
    if (received <= 0) {
      close_connection(connection.fd);
      return false;
    }
    const auto now = Clock::now();
    if (!connection.first_byte) connection.first_byte = now;
    connection.last_byte = now;
    connection.bytes.append(chunk.data(), static_cast<std::size_t>(received));
    const auto head_length = request_head_length(connection.bytes);
    if (!head_length) {
      if (connection.bytes.size() <= limits_.head_size_limit) return true;
      close_connection(connection.fd);
      return false;
    }
    // One chunk can complete a head that is already over the limit, so this is checked again here.
    if (*head_length > limits_.head_size_limit) {
      close_connection(connection.fd);
      return false;
    }
    // The bytes passed on may include body bytes past the head. The deadline runs from the first
    // byte, so time spent here counts against the request's read limit.
    on_ready_(ReadyConnection{connection.fd, std::move(connection.bytes), *connection.first_byte + limits_.request_read_limit,
                              connection.answered});
    return false;
  }

  const WaitingLimits limits_;
  const Ready on_ready_;
  int wake_;
  std::mutex mutex_;
  std::vector<Waiting> incoming_;
  bool stopping_ = false;
  std::mutex join_mutex_;
  std::thread thread_;
};

WaitingConnections::WaitingConnections(WaitingLimits limits, Ready on_ready)
    : impl_(std::make_unique<Impl>(limits, std::move(on_ready))) {}

// Impl's destructor calls stop() again. That second call finds the thread already joined and the
// descriptor already closed.
WaitingConnections::~WaitingConnections() { impl_->stop(); }

void WaitingConnections::add(int fd, std::string bytes, std::size_t answered) {
  impl_->add(fd, std::move(bytes), answered);
}

void WaitingConnections::stop() { impl_->stop(); }

}  // namespace vantrel::local_control
