/*
 * Starts a program with posix_spawn so that it runs apart from this process. The arguments and the
 * path are checked first. A SpawnSetup then holds the file actions and attributes, which point the
 * three standard streams at /dev/null, close every higher descriptor, start a new session and
 * reset the signal mask and dispositions. Any failing step returns the system's error text, and no
 * process is started.
 */
#include "platform/detached_process.hpp"

#include <algorithm>
#include <csignal>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include "platform/file_io.hpp"
#include "platform/spawn_arguments.hpp"

extern char** environ;

namespace vantrel::platform {
namespace {

// Turns an errno-style number, which the posix_spawn functions return directly instead of setting
// errno, into the system's message text.
std::string os_error(int code) { return error_text(std::error_code(code, std::generic_category())); }

// Owns one file-actions object and one attributes object for a single spawn. Each is destroyed
// only if its own init succeeded, so a failed init is never followed by a destroy.
class SpawnSetup {
 public:
  SpawnSetup() {
    actions_ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
    attributes_ok_ = ::posix_spawnattr_init(&attributes_) == 0;
  }
  ~SpawnSetup() {
    if (actions_ok_) ::posix_spawn_file_actions_destroy(&actions_);
    if (attributes_ok_) ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  bool ok() const { return actions_ok_ && attributes_ok_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attributes() { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
  bool actions_ok_ = false;
  bool attributes_ok_ = false;
};

}  // namespace

std::expected<int, std::string> start_detached(const std::filesystem::path& program,
                                               const std::vector<std::string>& args) {
  if (auto refused = refused_spawn_argument(args)) return std::unexpected(std::move(*refused));
  // A NUL inside the path would cut the C string short, so such a path is refused as EINVAL.
  if (program.native().contains('\0')) return std::unexpected(os_error(EINVAL));

  SpawnSetup setup;
  // ok() is false when either init call failed; that case is reported as ENOMEM.
  if (!setup.ok()) return std::unexpected(os_error(ENOMEM));
  int rc = ::posix_spawn_file_actions_addopen(setup.actions(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = ::posix_spawn_file_actions_addopen(setup.actions(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (rc == 0) rc = ::posix_spawn_file_actions_addopen(setup.actions(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Each step runs only while rc is still 0, so the code reported is that of the first failure.
  // Closing from descriptor 3 upward means only the three redirected streams reach the child.
  if (rc == 0) rc = ::posix_spawn_file_actions_addclosefrom_np(setup.actions(), STDERR_FILENO + 1);

  sigset_t empty_set;
  sigset_t all_signals;
  sigemptyset(&empty_set);
  sigfillset(&all_signals);
  if (rc == 0) {
    // SETSID gives the child a session of its own, apart from this process's group and terminal.
    // SETSIGDEF with the full set resets every signal to its default, so no ignored disposition of
    // this process carries over.
    rc = ::posix_spawnattr_setflags(setup.attributes(),
                                    POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  if (rc == 0) rc = ::posix_spawnattr_setsigmask(setup.attributes(), &empty_set);
  if (rc == 0) rc = ::posix_spawnattr_setsigdefault(setup.attributes(), &all_signals);
  if (rc != 0) return std::unexpected(os_error(rc));

  // texts owns the strings, so the char pointers in argv stay valid through posix_spawn. argv[0]
  // is the program path, followed by args and the terminating null pointer.
  std::vector<std::string> texts;
  texts.reserve(args.size() + 1);
  texts.push_back(program.string());
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(texts.size() + 1);
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  // Plain posix_spawn, not posix_spawnp, so no PATH search is done and program must be a path to
  // the file.
  rc = ::posix_spawn(&pid, program.c_str(), setup.actions(), setup.attributes(), argv.data(), environ);
  if (rc != 0) return std::unexpected(os_error(rc));
  return static_cast<int>(pid);
}

}  // namespace vantrel::platform
