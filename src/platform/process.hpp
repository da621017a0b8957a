#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/environment.hpp"
#include "platform/file_io.hpp"

namespace vantrel::platform {

// Where one output stream of a child goes.
struct OutputTarget {
  enum class Kind { Null, Pipe, File, Descriptor };
  Kind kind = Kind::Pipe;
  std::filesystem::path file;  // Kind::File: created, or truncated when it exists
  int descriptor = -1;         // Kind::Descriptor: the caller's open file, which it keeps

  static OutputTarget null_device() { return {Kind::Null, {}, -1}; }
  static OutputTarget pipe() { return {Kind::Pipe, {}, -1}; }
  static OutputTarget to_file(std::filesystem::path path) { return {Kind::File, std::move(path), -1}; }
  // A file the caller opened itself (for instance created exclusively); the child writes to a duplicate,
  // so the descriptor need only stay open until the spawn returns.
  static OutputTarget to_descriptor(int fd) { return {Kind::Descriptor, {}, fd}; }
};

// One variable set over the inherited environment.
struct EnvOverride {
  std::string name;
  std::string value;
};

// Most bytes a child can be given on its standard input: what an empty pipe holds at once.
inline constexpr std::size_t kMaxChildInputBytes = 4096;

// A child program run by its path (never searched on PATH, never through a shell), with standard input
// on the null device unless it is given input.
struct SpawnOptions {
  std::filesystem::path program;
  std::vector<std::string> args;  // after argv[0], which is the program path
  std::optional<std::filesystem::path> working_dir;  // inherited when absent
  // The child's environment before `env` is set over it; this process's own when absent.
  std::optional<Environment> environment;
  std::vector<EnvOverride> env;
  // Put into a pipe on the child's standard input before it starts, which then ends; never on the command
  // line, where any user of the machine could read it. At most kMaxChildInputBytes.
  std::optional<std::string> input;
  OutputTarget stdout_to = OutputTarget::pipe();
  OutputTarget stderr_to = OutputTarget::pipe();
};

// The exit code of a waited-for child. A child ended by a signal gives 128 + the signal number,
// except one that we killed ourselves: that gives 1, as a forced termination does elsewhere.
int exit_code_from_wait_status(int wait_status, bool killed_by_us);

// A running child process in a process group of its own. Every call is safe from any thread; once the
// child has been reaped its status is kept and it is never signalled again. Destroying a Child whose
// process still runs kills its process group and reaps it.
class Child {
 public:
  // The error is the operating system's text.
  static std::expected<Child, std::string> spawn(const SpawnOptions& options);

  Child(Child&&) noexcept;
  Child& operator=(Child&&) noexcept;
  ~Child();

  int pid() const;

  // The parent's (non-blocking) read ends of piped outputs; empty when not piped or already taken.
  UniqueFd take_stdout();
  UniqueFd take_stderr();

  // The exit code when the child has ended, without waiting; an error text when the query failed.
  std::expected<std::optional<int>, std::string> try_wait();
  // Waits up to the limit; nullopt when the child still runs after it.
  std::expected<std::optional<int>, std::string> wait_for(std::chrono::milliseconds limit);

  // The polite stop: SIGTERM to the child alone. Succeeds without a signal when it has ended.
  std::expected<void, std::string> request_stop();
  // SIGKILL to the child alone.
  std::expected<void, std::string> kill();
  // SIGKILL to the child's whole process group.
  std::expected<void, std::string> kill_tree();

  // A descriptor that becomes readable when the child ends; -1 where the system has none.
  int exit_fd() const;

 private:
  struct State;
  explicit Child(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

struct CapturedRun {
  int exit_code = 0;
  std::string out;  // raw bytes of standard output
  std::string err;  // raw bytes of standard error
};

struct RunFailure {
  enum class Kind { StartFailed, WaitFailed, TimedOut, Stopped };
  Kind kind = Kind::StartFailed;
  std::string os_error;  // empty for TimedOut and Stopped
};

// Most bytes kept of each captured output. What a child writes beyond it is read and dropped, so a child
// that floods its outputs can neither stall nor exhaust our memory.
inline constexpr std::size_t kMaxCapturedBytes = 16 * 1024 * 1024;

// Runs a child to its end with both outputs piped and drained while it runs (so a large output cannot
// stall it). When it outlives the limit, or stop is requested, its process group is killed and reaped.
// The outputs of options are ignored: both are always piped.
std::expected<CapturedRun, RunFailure> run_captured(SpawnOptions options, std::chrono::milliseconds limit,
                                                    std::stop_token stop = {},
                                                    std::size_t max_output_bytes = kMaxCapturedBytes);

// Reads a pipe line by line until its end or until stop is requested. Each line is handed over without
// its "\n"; a line longer than kMaxLineBytes is handed over in pieces. A last line without "\n" is
// handed over at the end.
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;
void read_lines(const UniqueFd& pipe, std::stop_token stop,
                const std::function<void(std::string_view line)>& on_line);

// Writes to a closed pipe or socket then fail with EPIPE instead of ending the process. Called once by
// the program's entry; children get the default disposition back.
void ignore_broken_pipe_signal();

}  // namespace vantrel::platform
