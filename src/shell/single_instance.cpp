/*
 * Keeps one running instance per directory and name, and lets each later launch pass its arguments
 * and working directory to that instance. claim_single_instance takes an exclusive flock on
 * "<name>.lock". The first process to get it binds "<name>.sock" and starts a jthread that accepts
 * launch messages and passes them to the callback. A process that cannot get the lock becomes a
 * client: hand_over connects to the socket, sends one length-prefixed JSON message and waits for
 * the server to close the connection. InstanceGuard keeps the lock for its lifetime, and its
 * destructor stops the thread, joins it and removes the socket file.
 */
#include "shell/single_instance.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/file_io.hpp"
#include "platform/stoppable_wait.hpp"

namespace vantrel::shell {

namespace {

using platform::PollEnd;
using platform::StopWake;
using platform::UniqueFd;

// Reads errno when the text is built, so it must be called right after the failing system call.
std::string errno_text(std::string_view what) { return fmt::format("{}: {}", what, platform::error_text(errno)); }

std::optional<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // sun_path must hold the whole path plus its terminating NUL, so a path that fills or overflows
  // it is refused rather than cut short.
  if (text.size() >= sizeof(address.sun_path)) return std::nullopt;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

using Clock = std::chrono::steady_clock;

// Waits until fd is ready for events; false when the deadline passes or stop is requested first.
bool wait_ready(int fd, short events, Clock::time_point deadline, const StopWake& wake) {
  // A single pollfd; revents starts at zero and poll_until fills it.
  pollfd entry{fd, events, 0};
  return platform::poll_until(std::span(&entry, 1), wake, deadline) == PollEnd::Ready;
}

// A launch message being read; each has its own deadline, so a slow peer holds up no other.
struct PendingLaunch {
  // A non-blocking connection that was accepted and passed the uid check.
  UniqueFd client;
  // The message received so far, header included.
  std::string bytes;
  Clock::time_point deadline;
};

// Launch messages read at once; further peers wait in the listen backlog.
constexpr std::size_t kMaxPendingLaunches = 16;

enum class ReadStep { More, Complete, Dropped };

// Reads what the peer has sent so far without blocking.
ReadStep read_some(PendingLaunch& pending) {
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t got = ::recv(pending.client.get(), buffer.data(), buffer.size(), 0);
    // recv returning 0 means the client shut down its writing side, which is how hand_over ends a
    // message; whether the bytes are valid is checked later by decode_launch_message.
    if (got == 0) return ReadStep::Complete;
    if (got < 0) {
      if (errno == EINTR) continue;
      // EAGAIN means everything sent so far has been drained and the connection stays pending; any
      // other error drops it.
      return errno == EAGAIN || errno == EWOULDBLOCK ? ReadStep::More : ReadStep::Dropped;
    }
    pending.bytes.append(buffer.data(), static_cast<std::size_t>(got));
    // The cap is the largest valid message: a 4-byte header plus kMaxLaunchMessage body bytes, so
    // a peer that sends more is cut off before it can grow the buffer without bound.
    if (pending.bytes.size() > kMaxLaunchMessage + 4) return ReadStep::Dropped;
  }
}

bool send_all(int fd, std::string_view bytes, Clock::time_point deadline, const StopWake& wake) {
  while (!bytes.empty()) {
    if (!wait_ready(fd, POLLOUT, deadline, wake)) return false;
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of SIGPIPE; a short send
    // removes only the bytes sent and the loop waits again.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool peer_is_us(int fd) {
  ucred credentials{};
  socklen_t length = sizeof(credentials);
  // SO_PEERCRED gives the uid of the other end of a Unix socket. Both sides check it, so a socket
  // left by another user is neither written to nor accepted from.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == ::getuid();
}

// Hands the launch to the instance listening at path; false when nobody answers there. Arguments and
// working directory go to a listener of this user only.
bool hand_over(const std::filesystem::path& path, const SecondLaunch& self, std::chrono::milliseconds limit) {
  const auto address = socket_address(path);
  if (!address) return false;
  // Non-blocking, so connect, send and the final wait are all bounded by the one deadline computed
  // below.
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return false;
  const auto deadline = Clock::now() + limit;
  // A second launch has nothing to stop it but its deadline.
  const StopWake never_stopped{std::stop_token()};
  // A non-blocking connect may still be in progress; after POLLOUT, SO_ERROR reports whether it
  // actually succeeded.
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
    if (errno != EINPROGRESS && errno != EAGAIN) return false;
    if (!wait_ready(fd.get(), POLLOUT, deadline, never_stopped)) return false;
    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return false;
  }
  if (!peer_is_us(fd.get())) return false;
  if (!send_all(fd.get(), encode_launch_message(self), deadline, never_stopped)) return false;
  ::shutdown(fd.get(), SHUT_WR);
  // The running instance closes the connection once it has read the message.
  char ignored = 0;
  // Only an orderly close (recv returns 0) counts as success. Bytes the server sends are read and
  // ignored, and reaching the deadline returns false.
  while (wait_ready(fd.get(), POLLIN, deadline, never_stopped)) {
    const ssize_t got = ::recv(fd.get(), &ignored, 1, 0);
    if (got == 0) return true;
    if (got < 0 && errno != EINTR && errno != EAGAIN) return false;
  }
  return false;
}

}  // namespace

std::string encode_launch_message(const SecondLaunch& launch) {
  const nlohmann::json message{{"args", launch.args}, {"cwd", launch.working_dir}};
  // The replace handler writes invalid UTF-8 in the arguments as U+FFFD instead of throwing.
  std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (body.size() > kMaxLaunchMessage) {
    // Arguments that do not fit are cut; the working directory and the first arguments still go.
    nlohmann::json trimmed{{"args", nlohmann::json::array()}, {"cwd", launch.working_dir}};
    body = trimmed.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Each argument is tried in turn, and the last dump that stayed within kMaxLaunchMessage is
    // kept. The first argument that does not fit ends the loop, so later, shorter arguments are
    // not sent either.
    for (const auto& arg : launch.args) {
      trimmed["args"].push_back(arg);
      auto longer = trimmed.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      if (longer.size() > kMaxLaunchMessage) break;
      body = std::move(longer);
    }
    // Reached only when the working directory alone is too long; an empty launch is sent instead
    // of nothing.
    if (body.size() > kMaxLaunchMessage) body = R"({"args":[],"cwd":""})";
  }
  // The 4-byte header is the body length, big-endian: a 300-byte body is prefixed with 00 00 01
  // 2C.
  const auto size = static_cast<std::uint32_t>(body.size());
  std::string bytes{static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                    static_cast<char>(size >> 8), static_cast<char>(size)};
  return bytes + body;
}

std::optional<SecondLaunch> decode_launch_message(std::string_view bytes) {
  if (bytes.size() < 4) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
  const std::uint32_t size = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
  // The header must match the remaining bytes exactly, so trailing bytes or a cut-off body both
  // reject the message.
  if (size > kMaxLaunchMessage || size != bytes.size() - 4) return std::nullopt;
  // Parsing without exceptions: malformed JSON comes back as a discarded value instead of
  // throwing.
  const auto message = nlohmann::json::parse(bytes.substr(4), nullptr, false);
  if (message.is_discarded() || !message.is_object()) return std::nullopt;
  const auto args = message.find("args");
  const auto cwd = message.find("cwd");
  if (args == message.end() || !args->is_array() || cwd == message.end() || !cwd->is_string()) {
    return std::nullopt;
  }
  SecondLaunch launch;
  for (const auto& arg : *args) {
    // A single non-string argument rejects the whole message instead of being skipped.
    if (!arg.is_string()) return std::nullopt;
    launch.args.push_back(arg.get<std::string>());
  }
  launch.working_dir = cwd->get<std::string>();
  return launch;
}

std::expected<std::filesystem::path, std::string> instance_dir(
    const std::optional<std::string>& xdg_runtime_dir, const std::filesystem::path& temp_dir, uid_t uid) {
  // stat follows symlinks here, so a runtime directory reached through a link is accepted if its
  // target is a directory owned by uid with no group or other permission bits.
  if (xdg_runtime_dir && !xdg_runtime_dir->empty() && xdg_runtime_dir->front() == '/') {
    struct stat info{};
    if (::stat(xdg_runtime_dir->c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == uid &&
        (info.st_mode & 077) == 0) {
      return std::filesystem::path(*xdg_runtime_dir);
    }
  }
  const auto dir = temp_dir / fmt::format("vantrel-{}", uid);
  // EEXIST is tolerated because an earlier run may have created the directory; the lstat check
  // below decides whether it may be used.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(errno_text(dir.string()));
  struct stat info{};
  // lstat does not follow links, so a symlink planted at this path fails S_ISDIR and is refused.
  if (::lstat(dir.c_str(), &info) != 0) return std::unexpected(errno_text(dir.string()));
  if (!S_ISDIR(info.st_mode) || info.st_uid != uid || (info.st_mode & 077) != 0) {
    return std::unexpected(fmt::format("{}: not a private directory of this user", dir.string()));
  }
  return dir;
}

// Owned by InstanceGuard. lock and listener are held for the guard's lifetime, and thread is the
// only user of listener, on_second and timing while it runs.
struct InstanceGuard::Impl {
  UniqueFd lock;
  UniqueFd listener;
  std::filesystem::path socket_path;
  OnSecondLaunch on_second;
  InstanceTiming timing;
  std::jthread thread;

  // Ends at once when stop is requested, also in the middle of reading launch messages.
  void serve(std::stop_token stop) {
    const StopWake wake(stop);
    std::vector<PendingLaunch> pending;
    std::vector<pollfd> entries;
    for (;;) {
      // pending entries come first, in the same order as pending, and the listener comes last, so
      // entries[i] matches pending[i] and entries.back() is the listener only when listening is
      // true.
      entries.clear();
      auto deadline = platform::kNoDeadline;
      for (const auto& launch : pending) {
        entries.push_back({launch.client.get(), POLLIN, 0});
        deadline = std::min(deadline, launch.deadline);
      }
      // At 16 pending reads the listener is left out of the poll, so new clients wait in the
      // kernel backlog until a slot frees.
      const bool listening = pending.size() < kMaxPendingLaunches;
      if (listening) entries.push_back({listener.get(), POLLIN, 0});
      // The deadline is the earliest pending deadline, so a silent client wakes the loop in time
      // to be dropped; with nothing pending, only a new client or a stop wakes it.
      const PollEnd end = platform::poll_until(entries, wake, deadline);
      if (end == PollEnd::Stopped || end == PollEnd::Failed) return;
      // Checked before pending changes; the accept happens after the reads so that entries still
      // lines up with pending while they are read.
      const bool knocked = end == PollEnd::Ready && listening && (entries.back().revents & POLLIN) != 0;

      std::vector<SecondLaunch> complete;
      const auto now = Clock::now();
      // Walking backwards lets erase remove element i without shifting any element not yet
      // visited.
      for (std::size_t i = pending.size(); i-- > 0;) {
        ReadStep step = ReadStep::More;
        if (end == PollEnd::Ready && entries[i].revents != 0) step = read_some(pending[i]);
        // A connection stays only while it needs more bytes and its deadline has not passed. After
        // a timeout, step stays More and the deadline decides; Complete and Dropped are always
        // removed.
        if (step == ReadStep::More && now < pending[i].deadline) continue;
        if (step == ReadStep::Complete) {
          // A message that fails to decode is dropped without a reply beyond the close.
          if (auto launch = decode_launch_message(pending[i].bytes)) complete.push_back(std::move(*launch));
        }
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
      }
      if (knocked) {
        // Only one connection is accepted per wake-up; further clients are taken on later passes.
        // A client of another uid is dropped at once.
        UniqueFd client(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (client && peer_is_us(client.get())) {
          pending.push_back({std::move(client), {}, Clock::now() + timing.read_limit});
        }
      }
      // Handed over in arrival order; closing each connection above told its sender it was heard.
      for (auto it = complete.rbegin(); it != complete.rend(); ++it) deliver(std::move(*it));
    }
  }

  // Without a callback, launch messages are still read and acknowledged but discarded.
  void deliver(SecondLaunch launch) {
    if (!on_second) return;
    try {
      on_second(std::move(launch));
    } catch (...) {
      // One bad activation must not stop the guard from hearing the next.
    }
  }
};

InstanceGuard::InstanceGuard(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The thread is joined before the listener is reset, so serve never polls a closed descriptor. The
// socket file is then removed so the next instance starts from nothing.
InstanceGuard::~InstanceGuard() {
  impl_->thread.request_stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->listener.reset();
  ::unlink(impl_->socket_path.c_str());
}

const std::filesystem::path& InstanceGuard::socket_path() const { return impl_->socket_path; }

std::expected<InstanceClaim, std::string> claim_single_instance(const std::filesystem::path& dir,
                                                                std::string_view name,
                                                                const SecondLaunch& self,
                                                                InstanceGuard::OnSecondLaunch on_second,
                                                                InstanceTiming timing) {
  const auto lock_path = dir / fmt::format("{}.lock", name);
  const auto socket_path = dir / fmt::format("{}.sock", name);
  // Checked before any file is touched, so a directory too deep for a socket path fails without
  // creating the lock file.
  const auto address = socket_address(socket_path);
  if (!address) return std::unexpected(fmt::format("{}: path too long for a socket", socket_path.string()));

  // O_NOFOLLOW refuses a symlink in place of the lock file.
  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return std::unexpected(errno_text(lock_path.string()));

  const auto give_up = Clock::now() + timing.connect_patience;
  // EINTR goes round the loop again. Each failed attempt first tries to hand over, so a running
  // instance is reached quickly; with the defaults, retries happen every 100 ms plus the time each
  // hand_over takes, until 5000 ms have passed.
  while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return std::unexpected(errno_text(lock_path.string()));
    // Someone holds the lock: it runs, or is just starting and not listening yet.
    if (hand_over(socket_path, self, timing.read_limit)) return HandedOver{};
    // Checked after an attempt, so at least one hand_over always runs even when connect_patience
    // is zero.
    if (Clock::now() >= give_up) return NotHandedOver{};
    std::this_thread::sleep_for(timing.retry_interval);
  }

  // We hold the lock, so a socket file still there is left over from an instance that died.
  ::unlink(socket_path.c_str());
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener) return std::unexpected(errno_text("socket"));
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
    return std::unexpected(errno_text(socket_path.string()));
  }
  ::chmod(socket_path.c_str(), 0600);
  // A backlog of 8 queues connections beyond those serve reads at once.
  if (::listen(listener.get(), 8) != 0) return std::unexpected(errno_text("listen"));

  auto impl = std::make_unique<InstanceGuard::Impl>();
  impl->lock = std::move(lock);
  impl->listener = std::move(listener);
  impl->socket_path = socket_path;
  impl->on_second = std::move(on_second);
  impl->timing = timing;
  // The Impl lives on the heap and moves into the guard by pointer, so raw stays valid; the
  // guard's destructor joins the thread before Impl is freed.
  auto* raw = impl.get();
  try {
    impl->thread = std::jthread([raw](std::stop_token stop) { raw->serve(std::move(stop)); });
  } catch (const std::system_error& error) {
    ::unlink(socket_path.c_str());
    // If the thread cannot start, the socket file is removed; the lock and listener go out of
    // scope with impl.
    return std::unexpected(std::string(error.what()));
  }
  return std::make_unique<InstanceGuard>(std::move(impl));
}

}  // namespace vantrel::shell
