/*
 * Runs scrcpy's app listing as a child process and collects what it printed. Standard output and
 * error go into two scratch files in a per-user private directory, created before the spawn by
 * create_output_files. The loop polls the child until it exits, the deadline passes or a stop is
 * requested. Every early return after the spawn first kills the child's process group through
 * kill_process_tree. After a normal exit, a bounded prefix of each file is decoded and joined into
 * one text, together with whether the exit code was 0.
 */
#include "session/app_list_run.hpp"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "platform/clock.hpp"
#include "platform/private_temp_dir.hpp"
#include "platform/process.hpp"
#include "platform/scratch_file.hpp"
#include "runtime/adb_tool.hpp"
#include "runtime/runtime_names.hpp"
#include "session/app_list_parser.hpp"

namespace vantrel::session {
namespace {

using Clock = std::chrono::steady_clock;

// How long a killed listing is waited for.
constexpr std::chrono::milliseconds kReapAfterKill{5000};

// Every failure of create_output_files starts with this prefix, followed by the underlying error
// text.
constexpr std::string_view kFilesFailed = "创建应用列表临时文件失败：";

// The child writes into these files' descriptors, and they are read back only after the child has
// ended.
struct OutputFiles {
  platform::ScratchFile out;
  platform::ScratchFile err;
};

// The root is the settings' override when set, else the system temp directory. A directory private
// to the effective user is made inside it. Both files share one stem of process id and current
// nanoseconds, so runs of different processes or at different instants get different names.
std::expected<OutputFiles, std::string> create_output_files(const AppListRunSettings& settings) {
  auto root = settings.temp_root ? std::expected<std::filesystem::path, std::string>(*settings.temp_root)
                                 : platform::system_temp_dir();
  if (!root) return std::unexpected(fmt::format("{}{}", kFilesFailed, root.error()));
  auto dir = platform::private_temp_dir(*root, ::geteuid());
  if (!dir) return std::unexpected(fmt::format("{}{}", kFilesFailed, dir.error()));
  const std::string stem = app_list_file_stem(static_cast<std::uint32_t>(::getpid()), platform::now_unix_ns());
  auto out = platform::ScratchFile::create(*dir / (stem + ".out"));
  if (!out) return std::unexpected(fmt::format("{}{}", kFilesFailed, platform::error_text(out.error())));
  // Should this one fail, the first goes with `out`.
  auto err = platform::ScratchFile::create(*dir / (stem + ".err"));
  if (!err) return std::unexpected(fmt::format("{}{}", kFilesFailed, platform::error_text(err.error())));
  return OutputFiles{std::move(*out), std::move(*err)};
}

// scrcpy may have started helpers of its own: the whole process group goes, then the child is reaped.
void kill_process_tree(platform::Child& child) {
  (void)child.kill_tree();
  (void)child.wait_for(kReapAfterKill);
}

}  // namespace

// Example: pid 4242 and unix_ns 987654321 give "vantrel-apps-4242-987654321", hence
// "vantrel-apps-4242-987654321.out" and ".err".
std::string app_list_file_stem(std::uint32_t pid, std::uint64_t unix_ns) {
  return fmt::format("vantrel-apps-{}-{}", pid, unix_ns);
}

std::expected<AppListOutput, std::string> run_app_listing(const std::filesystem::path& runtime_dir,
                                                          std::string_view connection_id,
                                                          const AppListRunSettings& settings) {
  std::error_code ignored;
  // A failing status query counts as missing. This check runs before any file is created, so a
  // missing program leaves nothing on disk.
  if (!std::filesystem::is_regular_file(runtime::scrcpy_program(runtime_dir), ignored)) {
    return std::unexpected(fmt::format("运行环境内未找到 {}", runtime::kScrcpyProgramName));
  }
  // Declared before the child, so that on every way out the child is gone before its files are removed.
  auto files = create_output_files(settings);
  if (!files) return std::unexpected(files.error());

  platform::SpawnOptions options = runtime::scrcpy_spawn_options(
      runtime_dir, runtime::scrcpy_list_apps_args(connection_id), settings.inherited_path);
  // This assignment replaces whatever scrcpy_spawn_options put there; an absent value means this
  // process's own environment.
  options.environment = settings.environment;
  // The outputs go straight into files rather than being read while the child runs, so a long
  // listing is never held up waiting for a reader.
  options.stdout_to = platform::OutputTarget::to_descriptor(files->out.fd().get());
  options.stderr_to = platform::OutputTarget::to_descriptor(files->err.fd().get());
  auto spawned = platform::Child::spawn(options);
  if (!spawned) return std::unexpected(fmt::format("启动 scrcpy 失败：{}", spawned.error()));
  platform::Child& child = *spawned;

  // The deadline is measured on the steady clock, so wall-clock changes neither shorten nor
  // stretch the limit.
  const auto deadline = Clock::now() + settings.limit;
  int exit_code = 0;
  for (;;) {
    // There are three outcomes: the wait failed, the child is still running, or the child has
    // ended with an exit code.
    auto ended = child.try_wait();
    if (!ended) {
      kill_process_tree(child);
      return std::unexpected(fmt::format("等待 scrcpy 退出失败：{}", ended.error()));
    }
    if (*ended) {
      exit_code = **ended;
      break;
    }
    const auto now = Clock::now();
    // The exit is checked before the deadline, so a child that ends on the last poll still counts
    // as finished. A stop request is honoured only while the child still runs.
    if (now >= deadline) {
      kill_process_tree(child);
      return std::unexpected(fmt::format("读取应用列表超时（超过 {} 秒）", settings.limit.count()));
    }
    if (settings.stop.stop_requested()) {
      kill_process_tree(child);
      return std::unexpected(std::string(runtime::kAdbWaitStopped));
    }
    // Wakes as soon as the child ends; the step bounds how late a stop request is seen.
    const auto step = std::min<Clock::duration>(settings.poll_interval, deadline - now);
    (void)child.wait_for(std::chrono::ceil<std::chrono::milliseconds>(step));
  }

  // Each stream is capped at kMaxAppListOutputBytes, so the combined text holds at most twice that
  // plus one line feed.
  const std::string out = decode_app_list_output(files->out.read_prefix(kMaxAppListOutputBytes));
  const std::string err = decode_app_list_output(files->err.read_prefix(kMaxAppListOutputBytes));
  // The output is returned whatever the exit code; app_list_result decides later what a non-zero
  // exit means.
  return AppListOutput{combine_app_list_output(out, err), exit_code == 0};
}

}  // namespace vantrel::session
