#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/environment.hpp"
#include "platform/file_io.hpp"

namespace vantrel::testing {

// Bytes a test sends whenever it likes on the connections that serve this stream (a device-change
// subscription that stays open): every attached connection gets every later send, at once, in order.
// Sends before a connection attached do not reach it, so tests wait for the attachment first.
class FakeAdbStream {
 public:
  void send(std::string_view bytes);
  // Ends every attached connection once it has sent what was queued for it.
  void close();
  // Waits until at least `count` connections have attached since the stream was made.
  bool wait_attached(std::size_t count, std::chrono::milliseconds limit);
  std::size_t attached() const;

 private:
  friend class FakeAdbServer;
  struct Outlet {
    platform::UniqueFd wake;
    std::deque<std::string> queued;
    bool closed = false;
  };
  std::shared_ptr<Outlet> attach();
  void detach(const std::shared_ptr<Outlet>& outlet);
  static void wake(const Outlet& outlet);

  mutable std::mutex mutex_;
  std::condition_variable attached_changed_;
  std::vector<std::shared_ptr<Outlet>> outlets_;
  std::size_t attach_count_ = 0;
  bool closed_ = false;
};

// One thing the fake server does on a connection after it has read the request.
struct FakeAdbStep {
  enum class Kind { Send, Pause, Hold, Stream };
  Kind kind = Kind::Send;
  std::string bytes;                   // Send
  std::chrono::milliseconds pause{0};  // Pause
  std::shared_ptr<FakeAdbStream> stream;  // Stream

  static FakeAdbStep send(std::string_view bytes) { return {Kind::Send, std::string(bytes), {}, {}}; }
  static FakeAdbStep wait(std::chrono::milliseconds pause) { return {Kind::Pause, {}, pause, {}}; }
  // Keeps the connection open and silent until the client closes it or the server stops.
  static FakeAdbStep hold() { return {Kind::Hold, {}, {}, {}}; }
  // Serves what the test sends through the stream until it is closed, the client goes or the server stops.
  static FakeAdbStep serve(std::shared_ptr<FakeAdbStream> stream) { return {Kind::Stream, {}, {}, std::move(stream)}; }
};

using FakeAdbScript = std::vector<FakeAdbStep>;

// A stand-in for the adb server on 127.0.0.1 that speaks its framing: it reads one length-prefixed
// request per connection, runs the script given for that request, then closes the connection.
// Requests without a script are refused with FAIL, as the real server does.
class FakeAdbServer {
 public:
  FakeAdbServer();
  ~FakeAdbServer();
  FakeAdbServer(const FakeAdbServer&) = delete;
  FakeAdbServer& operator=(const FakeAdbServer&) = delete;

  std::uint16_t port() const { return port_; }

  // Scripts for a request are used in the order given, one per connection; the last one repeats.
  void on(std::string request, FakeAdbScript script);
  // The requests received so far, in order of arrival.
  std::vector<std::string> requests() const;
  // When each of the requests with that payload arrived, in order.
  std::vector<std::chrono::steady_clock::time_point> arrivals(std::string_view request) const;

  // Reply helpers: a frame is four lowercase hex digits of length and the payload.
  static std::string frame(std::string_view payload);
  static std::string okay(std::string_view payload) { return "OKAY" + frame(payload); }
  static std::string fail(std::string_view reason) { return "FAIL" + frame(reason); }

 private:
  void accept_loop();
  void serve(platform::UniqueFd connection);
  FakeAdbScript script_for(const std::string& request);
  // Waits until fd is readable or the server stops; false when stopping or on time-out.
  bool wait_readable(int fd, std::chrono::milliseconds limit) const;
  // False when the server stopped during the pause.
  bool sleep_unless_stopped(std::chrono::milliseconds limit) const;
  void serve_stream(int connection, FakeAdbStream& stream) const;

  platform::UniqueFd listener_;
  platform::UniqueFd stop_;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<FakeAdbScript>> scripts_;
  std::vector<std::string> requests_;
  std::vector<std::chrono::steady_clock::time_point> arrivals_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// A loopback port that nothing listens on at the moment of the call.
std::uint16_t unused_loopback_port();

// An environment naming an adb server on the loopback port (ANDROID_ADB_SERVER_PORT), nothing else set.
platform::Environment adb_server_env(std::uint16_t port);

}  // namespace vantrel::testing
