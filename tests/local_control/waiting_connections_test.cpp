#include "local_control/waiting_connections.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <latch>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_io.hpp"
#include "support/eventually.hpp"

namespace vantrel::local_control {
namespace {

using namespace std::chrono_literals;

// Both ends of a local stream connection: the watched end goes to WaitingConnections, the test keeps
// the peer.
struct SocketPair {
  int watched = -1;
  platform::UniqueFd peer;
};

SocketPair socket_pair() {
  int ends[2] = {-1, -1};
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  return SocketPair{ends[0], platform::UniqueFd(ends[1])};
}

bool closed_by_other_end(int fd, std::chrono::milliseconds timeout) {
  pollfd entry{fd, POLLIN, 0};
  if (::poll(&entry, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char byte = 0;
  return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

// Keeps what the watcher hands on, and closes it.
class Handed {
 public:
  WaitingConnections::Ready receiver() {
    return [this](ReadyConnection ready) {
      std::lock_guard lock(mutex_);
      ::close(ready.fd);
      ready.fd = -1;
      ready_.push_back(std::move(ready));
    };
  }

  std::vector<ReadyConnection> taken() {
    std::lock_guard lock(mutex_);
    return ready_;
  }

 private:
  std::mutex mutex_;
  std::vector<ReadyConnection> ready_;
};

// What a connection carried before it waited goes on with it: the start of its next request and the
// number of requests it has answered, which the keep-alive limit counts.
TEST(WaitingConnectionsTest, HandsOnTheBytesAndTheCountAConnectionCameWith) {
  Handed handed;
  WaitingConnections waiting(WaitingLimits{}, handed.receiver());
  auto pair = socket_pair();
  waiting.add(pair.watched, "GET /next HTTP/1.1\r\n", 7);
  const std::string rest = "Host: h\r\n\r\n";
  ASSERT_EQ(::send(pair.peer.get(), rest.data(), rest.size(), MSG_NOSIGNAL), static_cast<ssize_t>(rest.size()));

  ASSERT_TRUE(testing::eventually([&] { return handed.taken().size() == 1; }));
  const auto ready = handed.taken().front();
  EXPECT_EQ(ready.bytes, "GET /next HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(ready.answered, 7u);
}

// Stops may come from several owners at once (the server's stop and its destructor, say): each returns
// once the watcher has ended, having closed every waiting connection, and none fails.
TEST(WaitingConnectionsTest, SeveralStopsAtOnceEachEndTheWatcherOnce) {
  constexpr int kRounds = 50;
  constexpr int kStoppers = 4;
  for (int round = 0; round < kRounds; ++round) {
    Handed handed;
    WaitingConnections waiting(WaitingLimits{}, handed.receiver());
    std::vector<platform::UniqueFd> peers;
    for (int i = 0; i < 8; ++i) {
      auto pair = socket_pair();
      waiting.add(pair.watched);
      peers.push_back(std::move(pair.peer));
    }
    std::latch go(kStoppers);
    std::vector<std::future<void>> stoppers;
    for (int i = 0; i < kStoppers; ++i) {
      stoppers.push_back(std::async(std::launch::async, [&] {
        go.arrive_and_wait();
        waiting.stop();
      }));
    }
    for (auto& stopper : stoppers) {
      ASSERT_EQ(stopper.wait_for(10s), std::future_status::ready) << round;
      EXPECT_NO_THROW(stopper.get()) << round;
    }
    for (const auto& peer : peers) EXPECT_TRUE(closed_by_other_end(peer.get(), 0ms)) << round;

    // After the stop a connection is closed as it comes.
    auto late = socket_pair();
    waiting.add(late.watched);
    EXPECT_TRUE(closed_by_other_end(late.peer.get(), 0ms)) << round;
  }
}

}  // namespace
}  // namespace vantrel::local_control
