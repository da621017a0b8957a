/*
 * Starts child processes with posix_spawn and tracks each one until it is reaped. Child::spawn
 * checks the texts, prepares the input pipe and the output targets, builds the file actions and
 * attributes (own process group, default signals) and spawns. Child::State then holds the pid, a
 * pidfd where the system gives one, and the parent's pipe ends under one mutex. Every wait and
 * every signal goes through reap_if_ended, so a reaped pid is never signalled. run_captured runs a
 * child to its end with collected output, a time limit and a stop token; read_lines hands out a
 * pipe's output line by line.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/deadline.hpp"
#include "platform/spawn_arguments.hpp"
#include "platform/stoppable_wait.hpp"

extern char** environ;

namespace vantrel::platform {

namespace {

using Clock = std::chrono::steady_clock;

// How long a child gets to end after SIGKILL before we stop waiting for it.
constexpr std::chrono::milliseconds kReapAfterKill{5000};
// Poll step where the system gives no exit descriptor.
constexpr std::chrono::milliseconds kExitPollStep{30};

// Keeps new descriptors off 0-2, so that redirecting one standard stream can never clobber another
// when the parent runs with a standard stream closed.
std::expected<UniqueFd, std::string> above_stdio(UniqueFd fd) {
  // A descriptor already above 2 is returned as it is. Otherwise F_DUPFD_CLOEXEC gives the lowest
  // free descriptor at 3 or above, and the original low one closes when fd goes out of scope.
  if (fd.get() > STDERR_FILENO) return fd;
  int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) return std::unexpected(error_text(errno));
  return UniqueFd(moved);
}

struct PipeEnds {
  UniqueFd read;
  UniqueFd write;
};

std::expected<PipeEnds, std::string> make_output_pipe() {
  int fds[2];
  // Both ends are close-on-exec, so the child gets its end only through the dup2 in the file
  // actions, which clears that flag on the copy.
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(error_text(errno));
  UniqueFd read_end(fds[0]);
  UniqueFd write_end(fds[1]);
  auto read_moved = above_stdio(std::move(read_end));
  if (!read_moved) return std::unexpected(read_moved.error());
  auto write_moved = above_stdio(std::move(write_end));
  if (!write_moved) return std::unexpected(write_moved.error());
  // Only the parent's read end becomes non-blocking, so drain_available can take what is there and
  // return. The child writes in the ordinary blocking way.
  int flags = ::fcntl(read_moved->get(), F_GETFL);
  if (flags < 0 || ::fcntl(read_moved->get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return std::unexpected(error_text(errno));
  }
  return PipeEnds{std::move(*read_moved), std::move(*write_moved)};
}

// What the child's descriptor 1 or 2 is made of; the parent keeps `parent_end` of a pipe.
struct PreparedOutput {
  UniqueFd child_end;  // empty: the null device
  // Set only for a pipe; File and Descriptor targets leave it empty.
  UniqueFd parent_end;
};

std::expected<PreparedOutput, std::string> prepare_output(const OutputTarget& target) {
  switch (target.kind) {
    case OutputTarget::Kind::Null:
      return PreparedOutput{};
    case OutputTarget::Kind::Pipe: {
      auto ends = make_output_pipe();
      if (!ends) return std::unexpected(ends.error());
      return PreparedOutput{std::move(ends->write), std::move(ends->read)};
    }
    case OutputTarget::Kind::File: {
      // O_TRUNC empties an existing file; the 0600 mode applies only when the file is created.
      int fd = ::open(target.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0) return std::unexpected(error_text(errno));
      auto moved = above_stdio(UniqueFd(fd));
      if (!moved) return std::unexpected(moved.error());
      return PreparedOutput{std::move(*moved), {}};
    }
    case OutputTarget::Kind::Descriptor: {
      // A duplicate, so the caller keeps ownership of its own descriptor while this copy closes
      // after the spawn. It is placed above 2 directly.
      const int duplicate = ::fcntl(target.descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
      if (duplicate < 0) return std::unexpected(error_text(errno));
      return PreparedOutput{UniqueFd(duplicate), {}};
    }
  }
  // Reached only with a Kind value outside the enumerators, which is treated as Null.
  return PreparedOutput{};
}

// The base is the given Environment or, without one, the live process environ. Every base entry
// whose name is overridden is dropped, and the overrides are appended after. For example, a base
// of PATH=/bin with an override PATH=/opt yields only PATH=/opt.
std::vector<std::string> child_environment(const std::optional<Environment>& base,
                                           const std::vector<EnvOverride>& overrides) {
  std::vector<std::string> entries;
  auto overridden = [&](std::string_view name) {
    return std::any_of(overrides.begin(), overrides.end(), [&](const EnvOverride& o) { return o.name == name; });
  };
  if (base) {
    for (const auto& [name, value] : base->variables()) {
      if (!overridden(name)) entries.push_back(name + "=" + value);
    }
  } else {
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      std::string_view text(*entry);
      // An entry without '=' makes find return npos, so the whole entry is compared as the name.
      if (!overridden(text.substr(0, text.find('=')))) entries.emplace_back(text);
    }
  }
  for (const auto& o : overrides) entries.push_back(o.name + "=" + o.value);
  return entries;
}

// A pipe already holding the whole input, its write end closed: the child reads the input and then the
// end of it, and we never wait on the child to make room.
std::expected<UniqueFd, std::string> prepare_input(const std::string& input) {
  // The size check comes before anything is created. The pipe is non-blocking while it is filled,
  // so writing never waits on a reader; a write that finds the pipe full ends with that error.
  if (input.size() > kMaxChildInputBytes) return std::unexpected(error_text(E2BIG));
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return std::unexpected(error_text(errno));
  UniqueFd read_end(fds[0]);
  UniqueFd write_end(fds[1]);
  // write_end closes when this function returns, so after the input the child's read end reports
  // end of file.
  if (std::error_code written = write_all(write_end, input); written) return std::unexpected(error_text(written));
  auto moved = above_stdio(std::move(read_end));
  if (!moved) return std::unexpected(moved.error());
  // The child reads in the ordinary blocking way.
  int flags = ::fcntl(moved->get(), F_GETFL);
  if (flags < 0 || ::fcntl(moved->get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(error_text(errno));
  return std::move(*moved);
}

// The pointers point into texts, which must outlive them and stay unmodified until the spawn.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A posix_spawn set-up object, destroyed with the scope that made it.
template <typename T, auto Init, auto Destroy>
class SpawnObject {
 public:
  // ok_ records whether Init succeeded; Destroy runs only in that case.
  SpawnObject() { ok_ = Init(&value_) == 0; }
  ~SpawnObject() {
    if (ok_) Destroy(&value_);
  }
  SpawnObject(const SpawnObject&) = delete;
  SpawnObject& operator=(const SpawnObject&) = delete;
  bool ok() const { return ok_; }
  T* get() { return &value_; }

 private:
  T value_{};
  bool ok_ = false;
};

using FileActions =
    SpawnObject<posix_spawn_file_actions_t, ::posix_spawn_file_actions_init, ::posix_spawn_file_actions_destroy>;
using SpawnAttributes = SpawnObject<posix_spawnattr_t, ::posix_spawnattr_init, ::posix_spawnattr_destroy>;

// Sets up the child's descriptors: 0 from the input pipe or the null device, 1 and 2 as prepared, and
// nothing else (descriptors that other parts of the program forgot to mark close-on-exec included).
int add_stdio_actions(posix_spawn_file_actions_t* actions, const UniqueFd& input, const PreparedOutput& out,
                      const PreparedOutput& err) {
  // Standard input is a dup2 of the prepared pipe when there is one, and otherwise /dev/null
  // opened read-only.
  int rc = input.valid() ? ::posix_spawn_file_actions_adddup2(actions, input.get(), STDIN_FILENO)
                         : ::posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (rc != 0) return rc;
  const std::pair<const PreparedOutput*, int> streams[] = {{&out, STDOUT_FILENO}, {&err, STDERR_FILENO}};
  for (const auto& [prepared, target] : streams) {
    rc = prepared->child_end.valid()
             ? ::posix_spawn_file_actions_adddup2(actions, prepared->child_end.get(), target)
             : ::posix_spawn_file_actions_addopen(actions, target, "/dev/null", O_WRONLY, 0);
    if (rc != 0) return rc;
  }
  // Closing from 3 upward in the child also drops the prepared ends themselves, once their dup2
  // copies sit on 0, 1 and 2.
  return ::posix_spawn_file_actions_addclosefrom_np(actions, STDERR_FILENO + 1);
}

// A pidfd becomes readable when the process ends. -1 comes back where the syscall is not built in
// or fails; callers then fall back to polling by time.
int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Texts the system takes as C strings: a NUL would silently cut them short, so they are refused.
std::optional<std::string> c_string_fault(const SpawnOptions& options) {
  // Argument faults found by refused_spawn_argument are returned with their own text; every other
  // fault becomes the EINVAL text.
  if (auto refused = refused_spawn_argument(options.args)) return refused;
  auto clean = [](std::string_view text) { return text.find('\0') == std::string_view::npos; };
  const bool fits = [&] {
    if (!clean(options.program.native())) return false;
    if (options.working_dir && !clean(options.working_dir->native())) return false;
    if (options.environment) {
      for (const auto& [name, value] : options.environment->variables()) {
        // A name must be non-empty and free of '=', because "NAME=value" is split at the first
        // '='.
        if (name.empty() || name.find('=') != std::string::npos || !clean(name) || !clean(value)) return false;
      }
    }
    return std::ranges::all_of(options.env, [&](const EnvOverride& o) {
      return !o.name.empty() && o.name.find('=') == std::string::npos && clean(o.name) && clean(o.value);
    });
  }();
  if (fits) return std::nullopt;
  return error_text(EINVAL);
}

}  // namespace

// A normal exit gives its status. Death by signal gives 128 plus the signal number, so SIGTERM
// (15) gives 143. A SIGKILL that this process sent gives 1, and any other status gives 1.
int exit_code_from_wait_status(int wait_status, bool killed_by_us) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) {
    int signal_number = WTERMSIG(wait_status);
    if (killed_by_us && signal_number == SIGKILL) return 1;
    return 128 + signal_number;
  }
  return 1;
}

// Every field is read and changed under mutex; signal and reap_if_ended rely on that to decide
// between reaping and signalling.
struct Child::State {
  std::mutex mutex;
  pid_t pid = -1;
  UniqueFd pidfd;
  UniqueFd stdout_read;
  UniqueFd stderr_read;
  std::optional<int> exit_code;  // set once the child has been reaped
  // Set before this process sends SIGKILL, so that death is reported as exit code 1 rather than
  // 137.
  bool killed_by_us = false;

  // Caller holds the mutex.
  std::expected<std::optional<int>, std::string> reap_if_ended() {
    // Once reaped, the stored code is returned again, and waitpid is never called a second time
    // for this pid.
    if (exit_code) return exit_code;
    int status = 0;
    for (;;) {
      pid_t result = ::waitpid(pid, &status, WNOHANG);
      if (result == pid) {
        exit_code = exit_code_from_wait_status(status, killed_by_us);
        // The pidfd closes at the reap; waiters poll on duplicates of it, never on this descriptor
        // itself.
        pidfd = UniqueFd();
        return exit_code;
      }
      if (result == 0) return std::optional<int>{};
      // Any errno other than EINTR, for example ECHILD, is returned as text and leaves exit_code
      // unset.
      if (errno != EINTR) return std::unexpected(error_text(errno));
    }
  }

  // With whole_group the signal goes to -pid, the child's own process group as set up at spawn.
  std::expected<void, std::string> signal(int signal_number, bool whole_group) {
    std::lock_guard lock(mutex);
    auto ended = reap_if_ended();
    if (!ended) return std::unexpected(ended.error());  // not provably ours any more: never signal
    // A child that has already ended gets no signal, and the call succeeds.
    if (*ended) return {};
    if (signal_number == SIGKILL) killed_by_us = true;
    // An unreaped child keeps its pid (and so its group id) from being reused.
    if (::kill(whole_group ? -pid : pid, signal_number) != 0) return std::unexpected(error_text(errno));
    return {};
  }
};

Child::Child(std::unique_ptr<State> state) : state_(std::move(state)) {}
Child::Child(Child&&) noexcept = default;

// The old state moves into discarded, whose destructor at the end of the block kills and reaps a
// child that is still running.
Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    Child discarded(std::move(*this));
    state_ = std::move(other.state_);
  }
  return *this;
}

// A moved-from Child has no state. A running child has its whole group killed and is waited for up
// to kReapAfterKill. An error from try_wait ends the destructor without any signal.
Child::~Child() {
  if (!state_) return;
  auto ended = try_wait();
  if (!ended || *ended) return;
  (void)kill_tree();
  (void)wait_for(kReapAfterKill);
}

std::expected<Child, std::string> Child::spawn(const SpawnOptions& options) {
  // The texts are checked before anything is opened. Every prepared descriptor is a UniqueFd, so
  // each early return below closes them.
  if (auto fault = c_string_fault(options)) return std::unexpected(std::move(*fault));
  auto out = prepare_output(options.stdout_to);
  if (!out) return std::unexpected(out.error());
  auto err = prepare_output(options.stderr_to);
  if (!err) return std::unexpected(err.error());
  UniqueFd input;
  if (options.input) {
    auto prepared = prepare_input(*options.input);
    if (!prepared) return std::unexpected(prepared.error());
    input = std::move(*prepared);
  }

  FileActions actions;
  SpawnAttributes attributes;
  if (!actions.ok() || !attributes.ok()) return std::unexpected(error_text(ENOMEM));
  int rc = add_stdio_actions(actions.get(), input, *out, *err);
  if (rc == 0 && options.working_dir) {
    rc = ::posix_spawn_file_actions_addchdir_np(actions.get(), options.working_dir->c_str());
  }
  if (rc != 0) return std::unexpected(error_text(rc));

  // Own process group; clean signal mask and default dispositions (we ignore SIGPIPE ourselves). No
  // parent-death signal: posix_spawn cannot ask for one, and it would come when the spawning thread ends,
  // which for a pool's or a caller's thread is not the end of the program. The exit stops the children.
  sigset_t empty_set;
  sigset_t all_signals;
  sigemptyset(&empty_set);
  sigfillset(&all_signals);
  rc = ::posix_spawnattr_setflags(attributes.get(),
                                  POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // A group id of 0 makes the child's group id equal to its own pid, which is the group that
  // kill_tree signals.
  if (rc == 0) rc = ::posix_spawnattr_setpgroup(attributes.get(), 0);
  if (rc == 0) rc = ::posix_spawnattr_setsigmask(attributes.get(), &empty_set);
  if (rc == 0) rc = ::posix_spawnattr_setsigdefault(attributes.get(), &all_signals);
  if (rc != 0) return std::unexpected(error_text(rc));

  std::vector<std::string> argv_texts;
  argv_texts.reserve(options.args.size() + 1);
  argv_texts.push_back(options.program.string());
  argv_texts.insert(argv_texts.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env_texts = child_environment(options.environment, options.env);
  std::vector<char*> argv = pointers_to(argv_texts);
  std::vector<char*> envp = pointers_to(env_texts);

  pid_t pid = -1;
  // Plain posix_spawn, with no PATH search, so options.program must be a path to the file.
  rc = ::posix_spawn(&pid, options.program.c_str(), actions.get(), attributes.get(), argv.data(), envp.data());
  if (rc != 0) return std::unexpected(error_text(rc));

  auto state = std::make_unique<State>();
  state->pid = pid;
  // Opening the pidfd after the spawn is sound, because the unreaped child's pid cannot be reused
  // in between. A result of -1 leaves the UniqueFd empty.
  state->pidfd = UniqueFd(open_pidfd(pid));
  state->stdout_read = std::move(out->parent_end);
  state->stderr_read = std::move(err->parent_end);
  // The child's ends held in out, err and input close when they leave scope here. The parent then
  // holds only its read ends, which report end of file once the child and its descendants close
  // theirs.
  return Child(std::move(state));
}

int Child::pid() const { return state_->pid; }

// Moves the read end out; a later call gets an empty descriptor.
UniqueFd Child::take_stdout() {
  std::lock_guard lock(state_->mutex);
  return std::move(state_->stdout_read);
}

UniqueFd Child::take_stderr() {
  std::lock_guard lock(state_->mutex);
  return std::move(state_->stderr_read);
}

// Gives the raw pidfd, or -1. It stays owned by State and closes at the reap, so callers duplicate
// it before polling, as run_captured does.
int Child::exit_fd() const {
  std::lock_guard lock(state_->mutex);
  return state_->pidfd.get();
}

std::expected<std::optional<int>, std::string> Child::try_wait() {
  std::lock_guard lock(state_->mutex);
  return state_->reap_if_ended();
}

// Each round tries a reap under the lock, then waits outside it, on a duplicated pidfd or by
// sleeping up to kExitPollStep, until the deadline. A zero limit makes one reap attempt and then
// gives nullopt.
std::expected<std::optional<int>, std::string> Child::wait_for(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    int watch_fd = -1;
    {
      std::lock_guard lock(state_->mutex);
      auto ended = state_->reap_if_ended();
      if (!ended || *ended) return ended;
      // A duplicate, so that a reap on another thread cannot close it under our poll.
      if (state_->pidfd.valid()) watch_fd = ::fcntl(state_->pidfd.get(), F_DUPFD_CLOEXEC, 0);
    }
    UniqueFd watch(watch_fd);
    const auto remaining = time_left(deadline);
    if (remaining <= std::chrono::milliseconds::zero()) return std::optional<int>{};
    if (watch.valid()) {
      pollfd entry{watch.get(), POLLIN, 0};
      ::poll(&entry, 1, static_cast<int>(std::min<std::int64_t>(remaining.count(), 60'000)));
    } else {
      std::this_thread::sleep_for(std::min(remaining, kExitPollStep));
    }
  }
}

// SIGTERM goes to the child alone; kill_tree is the one that reaches the whole group.
std::expected<void, std::string> Child::request_stop() { return state_->signal(SIGTERM, false); }
std::expected<void, std::string> Child::kill() { return state_->signal(SIGKILL, false); }
std::expected<void, std::string> Child::kill_tree() { return state_->signal(SIGKILL, true); }

namespace {

// Reads what is available, keeping at most max_bytes in sink; closes the descriptor at the end of its
// output.
void drain_available(UniqueFd& fd, std::string& sink, std::size_t max_bytes) {
  char buffer[16 * 1024];
  while (fd.valid()) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n > 0) {
      // Bytes beyond max_bytes are still read and then discarded, so the pipe keeps emptying and
      // the child never blocks on it. For example, with max 10, a sink of 8 and a read of 5, only
      // 2 bytes are appended.
      std::size_t room = max_bytes > sink.size() ? max_bytes - sink.size() : 0;
      sink.append(buffer, std::min(room, static_cast<std::size_t>(n)));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;
    } else {
      // End of file or a read error closes the descriptor. That ends the loop, and the invalid
      // descriptor is left out of later polls.
      fd = UniqueFd();
    }
  }
}

}  // namespace

std::expected<CapturedRun, RunFailure> run_captured(SpawnOptions options, std::chrono::milliseconds limit,
                                                    std::stop_token stop, std::size_t max_output_bytes) {
  // A stop that was already requested means nothing is spawned.
  if (stop.stop_requested()) return std::unexpected(RunFailure{RunFailure::Kind::Stopped, {}});
  // Both outputs become pipes, whatever the caller set.
  options.stdout_to = OutputTarget::pipe();
  options.stderr_to = OutputTarget::pipe();
  auto spawned = Child::spawn(options);
  if (!spawned) return std::unexpected(RunFailure{RunFailure::Kind::StartFailed, spawned.error()});
  Child& child = *spawned;
  UniqueFd out = child.take_stdout();
  UniqueFd err = child.take_stderr();
  CapturedRun run;
  const auto deadline = Clock::now() + limit;
  const StopWake wake(stop);
  auto end_child = [&child](RunFailure failure) -> std::expected<CapturedRun, RunFailure> {
    (void)child.kill_tree();
    (void)child.wait_for(kReapAfterKill);
    return std::unexpected(std::move(failure));
  };

  // Each round reaps first, then checks the deadline, then polls the outputs and the exit
  // descriptor and reads what arrived. A timeout that expires during the poll is caught by the
  // next round's deadline check.
  for (;;) {
    auto ended = child.try_wait();
    if (!ended) return end_child(RunFailure{RunFailure::Kind::WaitFailed, ended.error()});
    if (*ended) {
      run.exit_code = **ended;
      break;
    }
    if (Clock::now() >= deadline) return end_child(RunFailure{RunFailure::Kind::TimedOut, {}});
    // When exit_fd() is -1 the fcntl fails, and watch stays invalid and is left out. The duplicate
    // survives the reap closing the original.
    UniqueFd watch(::fcntl(child.exit_fd(), F_DUPFD_CLOEXEC, 0));
    pollfd entries[3];
    std::size_t count = 0;
    // Descriptors that are -1, such as an output that has ended or a missing pidfd, are skipped,
    // so count runs from 0 to 3.
    for (int fd : {out.get(), err.get(), watch.get()}) {
      if (fd >= 0) entries[count++] = pollfd{fd, POLLIN, 0};
    }
    // Without an exit descriptor the child's end is only seen by looking again now and then.
    const auto wake_by = watch.valid() ? deadline : std::min(deadline, Clock::now() + kExitPollStep);
    // Only a stop ends the run here, killing the group and reaping the child. Any other end of the
    // poll falls through to reading.
    if (poll_until(std::span(entries, count), wake, wake_by) == PollEnd::Stopped) {
      return end_child(RunFailure{RunFailure::Kind::Stopped, {}});
    }
    drain_available(out, run.out, max_output_bytes);
    drain_available(err, run.err, max_output_bytes);
  }
  // Everything the child wrote is in the pipes by now; a descendant that kept them open is not waited for.
  drain_available(out, run.out, max_output_bytes);
  drain_available(err, run.err, max_output_bytes);
  return run;
}

void read_lines(const UniqueFd& pipe, std::stop_token stop,
                const std::function<void(std::string_view line)>& on_line) {
  const StopWake wake(stop);
  std::string pending;
  auto hand_over_complete_lines = [&] {
    std::size_t start = 0;
    for (;;) {
      std::size_t newline = pending.find('\n', start);
      // A line longer than kMaxLineBytes is handed over in pieces of kMaxLineBytes. With a limit
      // of 4, "abcdefg\n" yields "abcd" and then "efg".
      if (newline != std::string::npos && newline - start <= kMaxLineBytes) {
        on_line(std::string_view(pending).substr(start, newline - start));
        start = newline + 1;
      } else if (pending.size() - start >= kMaxLineBytes) {
        on_line(std::string_view(pending).substr(start, kMaxLineBytes));
        start += kMaxLineBytes;
      } else {
        break;
      }
    }
    // Removes the text already handed over and keeps the rest, a partial line shorter than the
    // limit, for the next read.
    pending.erase(0, start);
  };

  char buffer[8 * 1024];
  while (pipe.valid()) {
    pollfd entry{pipe.get(), POLLIN, 0};
    // Any poll end other than Ready, a stop included, ends the reading; pending text is still
    // handed over below.
    if (poll_until(std::span(&entry, 1), wake, kNoDeadline) != PollEnd::Ready) break;
    ssize_t n = ::read(pipe.get(), buffer, sizeof buffer);
    if (n > 0) {
      pending.append(buffer, static_cast<std::size_t>(n));
      hand_over_complete_lines();
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
      break;
    }
  }
  // The final partial line, without its newline, is handed over even after a stop.
  if (!pending.empty()) on_line(pending);
}

// Afterwards a write to a pipe with no reader fails with EPIPE instead of ending the process.
// Spawned children get the default disposition back through SETSIGDEF.
void ignore_broken_pipe_signal() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace vantrel::platform
