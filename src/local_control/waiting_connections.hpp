#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace vantrel::local_control {

struct WaitingLimits {
  // Until the first byte of a request on a new or idle connection.
  std::chrono::milliseconds idle_timeout{5000};
  // Between two reads of a head that has begun.
  std::chrono::milliseconds read_timeout{5000};
  // For the whole request (head and body), counted from its first byte.
  std::chrono::milliseconds request_read_limit{10000};
  std::size_t head_size_limit = 64 * 1024;
  std::size_t connection_limit = 128;
};

// A connection whose request head has arrived: the bytes read so far (the head first), the instant by
// which the rest of the request must have arrived, and how many requests it has carried before.
struct ReadyConnection {
  int fd = -1;
  std::string bytes;
  std::chrono::steady_clock::time_point request_deadline;
  std::size_t answered = 0;
};

// Connections that wait for a complete request head: new ones, idle ones between requests and those
// whose head is still arriving. One thread watches them all, so none of them holds a worker. A
// connection is handed on once its head is complete, and closed when its peer closes it, when it waits
// longer than the limits allow, when its head outgrows the size limit, or, when more connections wait
// than the limit allows, if it has waited longest.
class WaitingConnections {
 public:
  using Ready = std::function<void(ReadyConnection connection)>;

  // `on_ready` runs on the watching thread and must not block.
  WaitingConnections(WaitingLimits limits, Ready on_ready);
  // Runs the stop.
  ~WaitingConnections();
  WaitingConnections(const WaitingConnections&) = delete;
  WaitingConnections& operator=(const WaitingConnections&) = delete;

  // Takes the connection over, with the bytes of its next request read so far (an incomplete head) and
  // the number of requests it has carried, which is handed on with it. After the stop it is closed at
  // once.
  void add(int fd, std::string bytes = {}, std::size_t answered = 0);
  // Closes every waiting connection and ends the thread. Safe to call more than once, from several
  // threads at once: each returns once the thread has ended.
  void stop();

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel::local_control
