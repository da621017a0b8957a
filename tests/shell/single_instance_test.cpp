/*
 * Tests the single-instance guard: the length-prefixed JSON launch message, the choice of
 * directory for its lock and socket, and claim_single_instance itself. A first claim returns an
 * InstanceGuard that listens on a Unix socket and passes each decoded launch to its callback, from
 * its own thread, which is why Launches locks. A later claim in the same directory either hands
 * its launch over, reports that a running instance did not take it, or fails. Several tests open
 * raw sockets to feed the guard partial, malformed or foreign data, and the other-user tests skip
 * when no second account is usable.
 */
#include "shell/single_instance.hpp"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/other_user.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::shell {
namespace {

using namespace std::chrono_literals;
using vantrel::testing::TempDir;

// Collects the launches the running instance is told about.
struct Launches {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<SecondLaunch> got;

  // The callback captures this, so the Launches must outlive any guard it is given. Each call
  // appends the launch and wakes every waiter.
  InstanceGuard::OnSecondLaunch callback() {
    return [this](SecondLaunch launch) {
      std::lock_guard lock(mutex);
      got.push_back(std::move(launch));
      cv.notify_all();
    };
  }

  // Returns false if fewer than count launches arrived within 5 s. The predicate is rechecked on
  // every wake, so spurious wakeups and launches that arrived before the wait are both handled.
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, 5s, [&] { return got.size() >= count; });
  }
};

// Short timings used by most tests, so a refused or stuck hand-over ends within about a second.
// EndsAtOnce replaces read_limit with 600 s.
const InstanceTiming kQuick{.connect_patience = 1000ms, .retry_interval = 20ms, .read_limit = 1000ms};

// Returns null unless the claim succeeded and made this process the primary. The primary's own
// launch is an empty one in /, and later launches go to launches.
std::unique_ptr<InstanceGuard> claim_primary(const std::filesystem::path& dir, Launches& launches) {
  auto claim = claim_single_instance(dir, "com.vantrel", {{}, "/"}, launches.callback(), kQuick);
  if (!claim || !std::holds_alternative<std::unique_ptr<InstanceGuard>>(*claim)) return nullptr;
  return std::move(std::get<std::unique_ptr<InstanceGuard>>(*claim));
}

// Passes an empty callback, because a process that hands over does not become primary. Only the
// HandedOver outcome returns true, so NotHandedOver and an error both count as failure.
bool hand_over(const std::filesystem::path& dir, const SecondLaunch& launch) {
  auto claim = claim_single_instance(dir, "com.vantrel", launch, {}, kQuick);
  return claim && std::holds_alternative<HandedOver>(*claim);
}

TEST(LaunchMessage, CarriesArgumentsAndWorkingDirectory) {
  for (const SecondLaunch& launch : {
           SecondLaunch{{}, ""},
           SecondLaunch{{"--relaunch-after", "42"}, "/home/u"},
           SecondLaunch{{"a \"quoted\" arg", "中文", ""}, "/tmp/目录 with space"},
       }) {
    // Encoding then decoding must give back an equal launch, whether it is empty or holds quotes,
    // CJK text, spaces in the directory, or an empty argument.
    EXPECT_EQ(decode_launch_message(encode_launch_message(launch)), launch);
  }
}

// Two 40000-byte arguments are too large together, so the encoder keeps the working directory and
// the first argument and drops the second. The result, including the 4-byte length prefix, stays
// within kMaxLaunchMessage.
TEST(LaunchMessage, KeepsAnOverlongMessageWithinItsBound) {
  const SecondLaunch huge{{std::string(40000, 'a'), std::string(40000, 'b')}, "/w"};
  const auto bytes = encode_launch_message(huge);
  EXPECT_LE(bytes.size(), kMaxLaunchMessage + 4);
  const auto decoded = decode_launch_message(bytes);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->working_dir, "/w");
  EXPECT_EQ(decoded->args, std::vector<std::string>{huge.args[0]});
}

TEST(LaunchMessage, DropsWhatIsNotALaunchMessage) {
  // Builds the frame the decoder expects: the body's length as four big-endian bytes, followed by
  // the body.
  const auto framed = [](std::string body) {
    const auto size = static_cast<std::uint32_t>(body.size());
    return std::string{static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                       static_cast<char>(size >> 8), static_cast<char>(size)} +
           body;
  };
  // Every input must be refused: input too short to hold a length, a frame cut short, a frame with
  // one trailing byte, a body that is not JSON, args that is not an array of strings, a missing
  // cwd, a JSON array instead of an object, and an all-0xFF length with no body.
  for (const std::string& bytes : {
           std::string(),
           std::string("\0\0", 2),
           framed(R"({"args":[],"cwd":"/"})").substr(0, 10),
           framed(R"({"args":[],"cwd":"/"})") + "x",
           framed("not json"),
           framed(R"({"args":"a","cwd":"/"})"),
           framed(R"({"args":[1],"cwd":"/"})"),
           framed(R"({"args":[]})"),
           framed(R"([])"),
           std::string("\xff\xff\xff\xff", 4),
       }) {
    EXPECT_FALSE(decode_launch_message(bytes).has_value());
  }
}

// The runtime directory is taken only when no group or other bits are set. 0700 and 0500 qualify,
// while 0750, 0705, 0777 and the sticky 01777 all fall back to vantrel-<uid> under the temp root.
TEST(InstanceDir, UsesTheRuntimeDirectoryOfThisUserOnlyWhenClosedToOthers) {
  TempDir temp;
  const auto runtime = temp / "runtime";
  const auto fallback = temp / "tmp" / fmt::format("vantrel-{}", ::getuid());
  std::filesystem::create_directories(temp / "tmp");
  std::filesystem::create_directory(runtime);
  const std::vector<std::pair<mode_t, std::filesystem::path>> cases = {
      {0700, runtime}, {0500, runtime}, {0750, fallback}, {0705, fallback}, {0777, fallback}, {01777, fallback},
  };
  for (const auto& [mode, expected] : cases) {
    ASSERT_EQ(::chmod(runtime.c_str(), mode), 0);
    EXPECT_EQ(instance_dir(runtime.string(), temp / "tmp", ::getuid()), expected) << fmt::format("{:o}", mode);
  }
  ::chmod(runtime.c_str(), 0700);
}

// An unset, empty, relative or missing runtime directory each leads to the fallback, which
// instance_dir creates with mode 0700. Later iterations find the directory already there and must
// accept it. lstat inspects the directory itself, not anything a link would lead to.
TEST(InstanceDir, FallsBackToAPrivateDirectoryUnderTemp) {
  TempDir temp;
  const auto expected = temp / fmt::format("vantrel-{}", ::getuid());
  for (const std::optional<std::string>& runtime :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("relative/dir"),
        std::optional<std::string>((temp / "missing").string())}) {
    const auto dir = instance_dir(runtime, temp.path(), ::getuid());
    ASSERT_TRUE(dir.has_value()) << runtime.value_or("(unset)");
    EXPECT_EQ(*dir, expected);
    struct stat info{};
    ASSERT_EQ(::lstat(dir->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
  }
}

// A fallback that already exists with mode 0755 is refused rather than tightened. A symlink at the
// fallback name is refused too, even though its target is private.
TEST(InstanceDir, RefusesAFallbackThatOthersCouldReach) {
  TempDir temp;
  const auto fallback = temp / fmt::format("vantrel-{}", ::getuid());
  std::filesystem::create_directory(fallback);
  ::chmod(fallback.c_str(), 0755);
  EXPECT_FALSE(instance_dir(std::nullopt, temp.path(), ::getuid()).has_value());

  std::filesystem::remove(fallback);
  std::filesystem::create_directory(temp / "elsewhere");
  ::chmod((temp / "elsewhere").c_str(), 0700);
  std::filesystem::create_directory_symlink(temp / "elsewhere", fallback);
  EXPECT_FALSE(instance_dir(std::nullopt, temp.path(), ::getuid()).has_value());

  // A directory of another user is not taken as the runtime directory either.
  EXPECT_NE(instance_dir(temp.path().string(), temp.path(), ::getuid() + 1), temp.path());
}

// The socket file must be created with mode 0600, and one guard must accept two hand-overs in
// turn.
TEST(SingleInstance, HandsASecondLaunchToTheRunningInstance) {
  TempDir temp;
  Launches launches;
  auto guard = claim_primary(temp.path(), launches);
  ASSERT_NE(guard, nullptr);
  struct stat info{};
  ASSERT_EQ(::stat(guard->socket_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const SecondLaunch second{{"--flag", "value"}, "/somewhere"};
  ASSERT_TRUE(hand_over(temp.path(), second));
  ASSERT_TRUE(launches.wait_for(1));
  EXPECT_EQ(launches.got[0], second);

  // The instance keeps listening after the first hand-over.
  ASSERT_TRUE(hand_over(temp.path(), {{"again"}, "/"}));
  ASSERT_TRUE(launches.wait_for(2));
}

TEST(SingleInstance, IgnoresGarbageAndStillHearsTheNextLaunch) {
  TempDir temp;
  Launches launches;
  auto guard = claim_primary(temp.path(), launches);
  ASSERT_NE(guard, nullptr);

  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, guard->socket_path().c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // The frame is well formed but its body is not JSON. The guard must drop it without a callback
  // and still accept the next connection; the count of exactly one below proves the garbage added
  // nothing.
  ASSERT_EQ(::write(fd, "\x00\x00\x00\x05hello", 9), 9);
  ::close(fd);

  ASSERT_TRUE(hand_over(temp.path(), {{"real"}, "/"}));
  ASSERT_TRUE(launches.wait_for(1));
  EXPECT_EQ(launches.got.size(), 1u);
  EXPECT_EQ(launches.got[0].args, std::vector<std::string>{"real"});
}

// Counts entries in /proc/self/fd, which exists only on Linux. The iterator's own descriptor is
// included, but it is included on every call, so differences between two counts stay exact.
std::size_t open_descriptor_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// With only two of the four length bytes sent, the guard sits in its read. Destroying the guard
// must still return well within 60 s despite the 600 s read limit, and no launch may reach the
// callback.
TEST(SingleInstance, EndsAtOnceWhileAPeerHoldsBackItsMessage) {
  TempDir temp;
  Launches launches;
  // A read limit far beyond the test's own time-out: only the stop can end the read.
  auto claim = claim_single_instance(temp.path(), "com.vantrel", {{}, "/"}, launches.callback(),
                                     {.connect_patience = 1000ms, .retry_interval = 20ms, .read_limit = 600s});
  ASSERT_TRUE(claim && std::holds_alternative<std::unique_ptr<InstanceGuard>>(*claim));
  auto guard = std::move(std::get<std::unique_ptr<InstanceGuard>>(*claim));

  const std::size_t before = open_descriptor_count();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, guard->socket_path().c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::write(fd, "\x00\x00", 2), 2);
  // Our socket and the one the guard accepted: the guard now waits for the rest of the message.
  for (int i = 0; i < 500 && open_descriptor_count() < before + 2; ++i) std::this_thread::sleep_for(10ms);

  // reset runs on another thread so that a hang shows up as a wait_for time-out instead of
  // blocking the whole test.
  auto ending = std::async(std::launch::async, [&guard] { guard.reset(); });
  EXPECT_EQ(ending.wait_for(60s), std::future_status::ready);
  ::close(fd);
  ending.wait();
  EXPECT_TRUE(launches.got.empty());
}

// A socket file that was bound and then closed stays on disk with no listener. The first claim
// must take its place, and once that guard is destroyed, a second claim must take over the lock
// and socket and hear its own hand-over.
TEST(SingleInstance, RecoversAStaleSocketAndTheLockOfAnEndedInstance) {
  TempDir temp;
  // A socket file left behind by an instance that died: bound, never unlinked.
  const auto stale = temp / "com.vantrel.sock";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, stale.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);

  Launches launches;
  auto guard = claim_primary(temp.path(), launches);
  ASSERT_NE(guard, nullptr);
  ASSERT_TRUE(hand_over(temp.path(), {{"one"}, "/"}));
  guard.reset();

  Launches later;
  auto next = claim_primary(temp.path(), later);
  ASSERT_NE(next, nullptr);
  ASSERT_TRUE(hand_over(temp.path(), {{"two"}, "/"}));
  ASSERT_TRUE(later.wait_for(1));
}

// Returns a connected descriptor, or -1 after closing the socket. SOCK_CLOEXEC keeps the
// descriptor out of any child process.
int connect_to(const std::filesystem::path& socket_path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof(address.sun_path) - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Peers that send a byte now and then and never finish hold up no real launch, each read having its own
// deadline; the launch goes to the running instance.
TEST(SingleInstance, HearsALaunchWhileSlowPeersDribble) {
  TempDir temp;
  Launches launches;
  auto guard = claim_primary(temp.path(), launches);
  ASSERT_NE(guard, nullptr);
  std::vector<int> slow;
  for (int i = 0; i < 5; ++i) {
    const int fd = connect_to(guard->socket_path());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "\x00", 1), 1);
    slow.push_back(fd);
  }
  std::atomic<bool> done{false};
  std::jthread dribble([&] {
    while (!done) {
      // MSG_NOSIGNAL turns a send on a connection the guard has already dropped into an ignored
      // error instead of SIGPIPE.
      for (const int fd : slow) (void)!::send(fd, "\x00", 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(100ms);
    }
  });
  // done is set only after hand_over returns, so the slow peers keep sending throughout the
  // hand-over.
  EXPECT_TRUE(hand_over(temp.path(), {{"real"}, "/"}));
  done = true;
  dribble.join();
  for (const int fd : slow) ::close(fd);
  ASSERT_TRUE(launches.wait_for(1));
  EXPECT_EQ(launches.got[0].args, std::vector<std::string>{"real"});
}

// An instance that holds the lock but takes no launch (stopped, hung) is still running: the launch is
// not handed over, and says so rather than running beside it.
TEST(SingleInstance, ReportsALaunchThatARunningInstanceDoesNotTake) {
  TempDir temp;
  const int lock = ::open((temp / "com.vantrel.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // This process holds the lock itself, so the claim sees an instance as running.
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  // With a listener that never accepts, and with no listener at all.
  for (const bool listening : {true, false}) {
    int listener = -1;
    if (listening) {
      listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, (temp / "com.vantrel.sock").c_str(), sizeof(address.sun_path) - 1);
      ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
      ASSERT_EQ(::listen(listener, 8), 0);
    }
    // Both passes, one with a listener that never accepts and one with no socket at all, must end
    // as NotHandedOver rather than as an error or a new primary.
    auto claim = claim_single_instance(temp.path(), "com.vantrel", {{"x"}, "/"}, {},
                                       {.connect_patience = 300ms, .retry_interval = 20ms, .read_limit = 100ms});
    ASSERT_TRUE(claim.has_value()) << listening;
    EXPECT_TRUE(std::holds_alternative<NotHandedOver>(*claim)) << listening;
    if (listener >= 0) ::close(listener);
    // Removing the socket file makes the second pass find no socket at all.
    std::filesystem::remove(temp / "com.vantrel.sock");
  }
  ::close(lock);
}

// A listener of another user, planted where the guard's socket belongs while it holds the lock, hears
// nothing of the launch.
TEST(SingleInstance, TellsAListenerOfAnotherUserNothing) {
  std::string why;
  const auto user = vantrel::testing::other_user(&why);
  if (!user) GTEST_SKIP() << why;
  TempDir temp;
  // Opening the directory to everyone lets the other user's child create the lock and socket
  // there. The pipe holds the claim back until that child has the lock and is listening.
  ASSERT_EQ(::chmod(temp.path().c_str(), 0777), 0);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const auto socket_path = temp / "com.vantrel.sock";
  const auto lock_path = temp / "com.vantrel.lock";
  // Exit code: 0 when the listener heard nothing, 1 when it got bytes, higher when it could not listen.
  vantrel::testing::ChildAsUser planted(*user, [&] {
    const int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT, 0666);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return 10;
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof(address.sun_path) - 1);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return 11;
    ::chmod(socket_path.c_str(), 0777);
    if (::listen(listener, 8) != 0) return 12;
    (void)!::write(ready[1], "r", 1);
    bool heard = false;
    for (;;) {
      pollfd entry{listener, POLLIN, 0};
      // The loop ends after 3 s with no new connection, which also bounds how long planted.wait()
      // blocks.
      if (::poll(&entry, 1, 3000) != 1) break;
      const int client = ::accept(listener, nullptr, nullptr);
      char byte = 0;
      // A single byte is enough, since any data received from the claim counts as heard.
      if (::recv(client, &byte, 1, 0) > 0) heard = true;
      ::close(client);
    }
    return heard ? 1 : 0;
  });
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  auto claim = claim_single_instance(temp.path(), "com.vantrel", {{"--open", "/tmp/private-doc.txt"}, "/tmp"}, {},
                                     kQuick);
  // Either an error or NotHandedOver passes; only a hand-over to the planted listener fails the
  // test.
  EXPECT_FALSE(claim && std::holds_alternative<HandedOver>(*claim));
  EXPECT_EQ(planted.wait(), 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

// The guard's socket made reachable for everyone: a peer running as another user connects and sends a
// well-formed launch, and the running instance takes nothing of it.
TEST(SingleInstance, TakesNoLaunchFromAPeerOfAnotherUser) {
  std::string why;
  const auto user = vantrel::testing::other_user(&why);
  if (!user) GTEST_SKIP() << why;
  TempDir temp;
  Launches launches;
  auto guard = claim_primary(temp.path(), launches);
  ASSERT_NE(guard, nullptr);
  ASSERT_EQ(::chmod(temp.path().c_str(), 0777), 0);
  // With the directory at 0777 and the socket at 0666, file permissions no longer keep the other
  // user out, so only the guard itself can turn the launch away.
  ASSERT_EQ(::chmod(guard->socket_path().c_str(), 0666), 0);

  const std::string message = encode_launch_message({{"--open", "/home/victim/plans.txt"}, "/"});
  // Exit code: 0 when it sent the whole launch and saw the connection end, higher when it got no further.
  const int sent = vantrel::testing::run_as(*user, [&] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, guard->socket_path().c_str(), sizeof(address.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return 10;
    // A refused peer may find the connection gone before or while it writes.
    (void)!::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 5000) != 1) return 11;
    char byte = 0;
    (void)!::recv(fd, &byte, 1, 0);
    return 0;
  });
  ASSERT_EQ(sent, 0) << "the peer could not reach the guard's socket";

  // A launch of our own, sent after the peer's connection had ended, is the first and only one heard.
  ASSERT_TRUE(hand_over(temp.path(), {{"ours"}, "/"}));
  ASSERT_TRUE(launches.wait_for(1));
  // Locked because the callback thread could still be appending.
  std::lock_guard lock(launches.mutex);
  ASSERT_EQ(launches.got.size(), 1u);
  EXPECT_EQ(launches.got[0].args, std::vector<std::string>{"ours"});
}

TEST(SingleInstance, RefusesASocketPathThatDoesNotFit) {
  TempDir temp;
  // A 120-character directory name alone makes the socket path longer than sun_path can hold (108
  // bytes on Linux), so the claim must fail instead of truncating the path.
  const auto deep = temp / std::string(120, 'd');
  std::filesystem::create_directory(deep);
  Launches launches;
  EXPECT_FALSE(claim_single_instance(deep, "com.vantrel", {{}, "/"}, launches.callback(), kQuick).has_value());
}

}  // namespace
}  // namespace vantrel::shell
