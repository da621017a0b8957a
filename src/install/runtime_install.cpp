/*
 * Installs a downloaded archive into the runtime directory while holding the context's replacing
 * mutex. Every refusal that can be decided before anything is touched comes first; only after that
 * is adb stopped, the archive extracted and the directory swapped. finish_install wraps this for
 * callers that need an outcome: it builds the "done" outcome before the archive is moved in, and
 * empties the channel memory only after a successful install.
 */
#include "install/runtime_install.hpp"

#include <fmt/format.h>

#include "config/logger.hpp"
#include "download/channel_loop.hpp"
#include "install/archive_outcome.hpp"
#include "install/install_target.hpp"
#include "install/locked_files.hpp"
#include "install/log_target.hpp"
#include "install/runtime_replacement.hpp"
#include "install/runtime_root.hpp"
#include "install/staging_dir.hpp"
#include "platform/utf8_text.hpp"

namespace vantrel::install {
namespace {

namespace fs = std::filesystem;

// The extraction directory may hold the archive's own folder, and scrcpy one level further.
constexpr unsigned kRuntimeRootDepth = 2;

InstallProgress install_progress(const DownloadedArchive& archive, std::string_view phase, unsigned percent) {
  auto progress = new_install_progress(phase, percent, archive.channel);
  set_progress_detail(progress, archive.target.asset);
  return progress;
}

void stop_adb_server(RuntimeInstallContext& context, const fs::path& dir) {
  if (auto stopped = stop_runtime_adb_server(dir, context.adb); stopped) {
    config::log_info(kLogTarget, "已在替换前结束运行环境内的 adb 服务端");
  } else {
    config::log_warn(kLogTarget, fmt::format("结束 adb 服务端失败：{}（继续按占用检查判定）", stopped.error()));
  }
}

}  // namespace

std::expected<void, std::string> install_scrcpy_zip(RuntimeInstallContext& context, DownloadedArchive archive) {
  const StagingDirGuard staging(archive.staging_dir);
  // try_to_lock makes a second concurrent install fail at once with a retry text instead of
  // waiting behind the first.
  std::unique_lock replacing(context.replacing, std::try_to_lock);
  if (!replacing.owns_lock()) {
    return std::unexpected(std::string("另一次运行环境安装正在进行，本次未安装，请稍后重试。"));
  }

  const auto dir = current_scrcpy_dir(context);
  if (!dir) return std::unexpected(dir.error());
  const bool is_custom = custom_scrcpy_dir(context).has_value();
  if (auto allowed = check_install_target(*dir, is_custom); !allowed) return std::unexpected(allowed.error());
  // Known before the user's adb server is stopped: an archive this build cannot unpack must not cost it.
  if (!context.platform) return std::unexpected(context.platform.error());
  const auto format = archive_format_for(context.platform->extension);
  if (!format) return std::unexpected(format.error());

  // This first scan refuses nothing; its result only sets replaceStoppingAdb on the replace event.
  const bool held_before_stop = find_locked_files(*dir).has_value();
  // Held until the directory is replaced: a start that began now would spawn scrcpy from a half-replaced one.
  std::shared_ptr<void> starts_held;
  // When the hook exists, an empty handle means starts could not be held, and it is refused as if
  // one session were running. The handle is released only when this function returns.
  if (context.hold_session_starts) {
    starts_held = context.hold_session_starts();
    if (!starts_held) return std::unexpected(*sessions_running_error(1));
  }
  // Sessions are counted after starts are held, so none can begin between the count and the
  // replacement. Without the hook the count is zero.
  const std::size_t running = context.running_session_devices ? context.running_session_devices() : 0;
  if (auto refusal = sessions_running_error(running)) return std::unexpected(std::move(*refusal));

  stop_adb_server(context, *dir);
  // This second scan, after adb is stopped, is the one that refuses, and only the held file's name
  // is shown.
  if (const auto held = find_locked_files(*dir)) {
    return std::unexpected(fmt::format("运行环境目录内仍有进程在使用：{} 被占用，无法替换。请关闭占用它的程序后重试。",
                                       platform::path_text(held->filename())));
  }

  config::log_info(kLogTarget,
                   fmt::format("解压 {} 并替换运行环境目录 {}（v{}，通道 {}）", archive.target.asset, platform::path_text(*dir),
                               archive.target.version, download::channel_label(archive.channel)));
  emit_install_progress(context, install_progress(archive, "extract", 0));

  const fs::path raw = archive.staging_dir / "raw";
  auto extracted = extract_archive(archive.archive, *format, raw, context.extraction, [&](const ExtractionStep& step) {
    auto progress = install_progress(archive, "extract", step.percent);
    progress.done = step.handled;
    progress.total = step.total;
    emit_install_progress(context, progress);
  });
  if (!extracted) return std::unexpected(extracted.error());

  // The runtime root is searched at most kRuntimeRootDepth levels below raw.
  const auto root = find_runtime_root(raw, kRuntimeRootDepth);
  if (!root) {
    return std::unexpected(fmt::format("解压结果中未找到 {}，已放弃本次安装（原运行环境未改动）。{}",
                                       runtime::kScrcpyProgramName, download::kManualRuntimeHint));
  }
  if (const auto missing = runtime::missing_runtime_files(*root); !missing.empty()) {
    return std::unexpected(fmt::format("解压结果缺少必需文件（{}），已放弃本次安装（原运行环境未改动）。{}",
                                       runtime::join_missing_names(missing), download::kManualRuntimeHint));
  }
  // Only a user-chosen directory gets this check, and it runs against the complete new root before
  // any replacement.
  if (is_custom) {
    if (auto refusal = custom_dir_entry_not_brought(*dir, *root)) return std::unexpected(std::move(*refusal));
  }

  auto replacing_progress = install_progress(archive, "replace", 100);
  replacing_progress.replaceStoppingAdb = held_before_stop;
  emit_install_progress(context, replacing_progress);

  if (auto replaced = replace_runtime_dir(*dir, *root); !replaced) return std::unexpected(replaced.error());

  auto done = install_progress(archive, "done", 100);
  done.version = archive.target.version;
  emit_install_progress(context, done);
  return {};
}

std::expected<InstallOutcome, std::string> finish_install(RuntimeInstallContext& context, DownloadedArchive archive) {
  auto outcome = archive_outcome(archive, "done");
  // The archive is moved into the install, so its outcome has to be built first. A failure returns
  // before the channel memory is cleared.
  if (auto installed = install_scrcpy_zip(context, std::move(archive)); !installed) {
    return std::unexpected(installed.error());
  }
  download::clear_channel_memory(context.channel_memory);
  return outcome;
}

}  // namespace vantrel::install
