/*
 * Downloads and verifies the update candidate chosen by the last check. start_app_update first
 * claims the download slot, which allows one run at a time and is released on every return. It
 * checks that the candidate is newer, picks and probes the target directory, and discards any
 * older kept package. Channels are then tried in order by try_channel, which streams into a
 * FileSink and emits progress events. The delivered file must match the candidate's SHA-256; a
 * Debian package is then renamed to ".deb" and the package is stored in the downloaded-update
 * slot. Every failure after the download starts removes the package file.
 */
#include "self_update/app_update_download.hpp"

#include <fcntl.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "config/logger.hpp"
#include "download/file_sink.hpp"
#include "download/proxy_address.hpp"
#include "download/sha256_file.hpp"
#include "platform/file_io.hpp"
#include "self_update/app_update_files.hpp"
#include "self_update/app_update_versions.hpp"
#include "self_update/log_target.hpp"

namespace vantrel::self_update {
namespace {

// Holds the download slot for one run and empties it however the run ends.
class DownloadSlotClaim {
 public:
  explicit DownloadSlotClaim(UpdateDownloadSlot& slot) : slot_(slot) {
    // A new job is created only when the slot is empty; if another run holds one, claimed_ stays
    // null and job() returns null.
    claimed_ = slot_.with([&](std::shared_ptr<download::InstallJob>& held) {
      if (held) return std::shared_ptr<download::InstallJob>();
      held = std::make_shared<download::InstallJob>();
      return held;
    });
  }
  ~DownloadSlotClaim() {
    // Only the run that made the claim clears the slot, so a refused claim never removes another
    // run's job.
    if (claimed_) slot_.put(nullptr);
  }
  DownloadSlotClaim(const DownloadSlotClaim&) = delete;
  DownloadSlotClaim& operator=(const DownloadSlotClaim&) = delete;

  download::InstallJob* job() const { return claimed_.get(); }

 private:
  UpdateDownloadSlot& slot_;
  std::shared_ptr<download::InstallJob> claimed_;
};

std::string os_text(int code) { return platform::error_text(std::error_code(code, std::generic_category())); }

std::expected<std::filesystem::path, AppUpdateError> target_directory(const AppUpdateHost& host, PackageKind kind) {
  switch (kind) {
    case PackageKind::Exe: {
      const auto program = host.program_file();
      if (!program) return std::unexpected(update_error_write(fmt::format("无法定位当前程序：{}", program.error())));
      if (program->parent_path().empty()) return std::unexpected(update_error_write("无法定位当前程序所在目录"));
      return program->parent_path();
    }
    case PackageKind::AppImage: {
      // A missing AppImage path becomes an empty path, whose empty parent is refused.
      const std::filesystem::path appimage = host.appimage.value_or("");
      if (appimage.parent_path().empty()) return std::unexpected(update_error_write("无法定位 AppImage 所在目录"));
      return appimage.parent_path();
    }
    case PackageKind::Deb:
    case PackageKind::Dmg:
      // Debian packages and disk images do not replace a file, so they are downloaded into the app
      // data directory.
      break;
  }
  auto dir = host.app_data_dir();
  if (!dir) return std::unexpected(update_error_write(dir.error()));
  return *dir;
}

std::expected<void, AppUpdateError> probe_writable(const std::filesystem::path& dir, std::uint32_t pid) {
  const auto probe = dir / write_probe_file_name(pid);
  // Writability is tested by really creating a file; O_NOFOLLOW refuses a symlink at the probe's
  // name.
  platform::UniqueFd probe_file(::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!probe_file) return std::unexpected(update_error_write(fmt::format("当前安装位置不可写：{}", os_text(errno))));
  // The descriptor is closed before the probe file is removed.
  probe_file.reset();
  platform::remove_quietly(probe);
  return {};
}

struct DownloadRun {
  download::ReleaseAccess& access;
  const AppUpdateHost& host;
  const UpdateCandidate& candidate;
  download::InstallJob& job;
  std::stop_token stop;
  std::filesystem::path package;

  void emit(std::string phase, int percent, const download::ChannelView& channel) const {
    if (!host.emit_event) return;
    // A negative percent is clamped to 0 before the narrowing cast.
    const AppUpdateProgress progress{std::move(phase), static_cast<std::uint8_t>(percent < 0 ? 0 : percent), channel};
    host.emit_event(kAppUpdateProgressEvent, nlohmann::ordered_json(progress));
  }
};

enum class AttemptResult { Delivered, Failed, Canceled };

AttemptResult try_channel(const DownloadRun& run, download::HttpClient& client, const download::ChannelView& channel,
                          download::AttemptNotes& notes) {
  const std::string label = download::channel_label(channel);
  config::log_info(kLogTarget, fmt::format("下载更新：尝试通道 {}", label));
  // Each attempt announces its channel at 0%, so the progress bar restarts when the run moves to
  // another channel.
  run.emit("download", 0, channel);

  download::FileSink sink(run.package, [&](const download::BodyProgress& body) {
    run.emit("download", static_cast<int>(body.percent), channel);
  });
  // switch_interrupts lets a channel-switch request on the job end this fetch, which then arrives
  // as an Interruption.
  auto fetched = client.fetch(download::proxied_url(channel, run.candidate.download_url), sink,
                              download::FetchControl{.job = &run.job, .switch_interrupts = true, .stop = run.stop});
  if (fetched) {
    // A failure to finish the file is wrapped with channel_failed false, so it is not marked as
    // the channel's fault.
    if (auto finished = sink.finish(); !finished) {
      fetched = std::unexpected(download::FetchFailure{finished.error(), false});
    }
  }
  if (fetched) return AttemptResult::Delivered;

  // An Interruption is either a cancel, which ends the run, or a switch, which is recorded as
  // SwitchedAway and moves on to the next channel.
  if (const auto* interruption = std::get_if<download::Interruption>(&fetched.error())) {
    if (*interruption == download::Interruption::Cancel) return AttemptResult::Canceled;
    config::log_info(kLogTarget, fmt::format("用户切换通道：跳过「{}」（不计为失败）", label));
    download::note_channel_failure(run.access.memory, notes, channel, download::SwitchedAway{});
    return AttemptResult::Failed;
  }
  const auto& failure = std::get<download::FetchFailure>(fetched.error());
  config::log_warn(kLogTarget, fmt::format("更新下载通道「{}」失败：{}{}", label, failure.message,
                                           failure.channel_failed ? "（本次运行内不再尝试该通道）" : ""));
  download::note_channel_failure(run.access.memory, notes, channel, failure);
  return AttemptResult::Failed;
}

// The verified package in its kept place: the Debian package takes its ending only now, so the system's
// installer never sees an unverified file under a package's name. It keeps the update's own prefix, so
// the next start removes it once it has served.
std::expected<std::filesystem::path, AppUpdateError> place_verified(const std::filesystem::path& package,
                                                                    const UpdateCandidate& candidate) {
  // Only Debian packages are renamed; other kinds keep the downloaded name.
  if (candidate.package_kind != PackageKind::Deb) return package;
  auto named = package;
  // replace_extension swaps only the last extension, for example "pkg.tmp" becomes "pkg.deb".
  named.replace_extension(".deb");
  if (const auto error = platform::rename_file(package, named)) {
    // When the rename fails, the verified file is removed too, so nothing is kept.
    platform::remove_quietly(package);
    return std::unexpected(update_error_write(fmt::format("保存更新包失败：{}", platform::error_text(error))));
  }
  return named;
}

}  // namespace

std::expected<AppUpdateOutcome, AppUpdateError> start_app_update(download::ReleaseAccess& access, AppUpdateSlots& slots,
                                                                 const AppUpdateHost& host, std::stop_token stop) {
  DownloadSlotClaim claim(slots.update_download);
  // A second concurrent call ends here, and the destructor leaves the first run's job in place.
  if (claim.job() == nullptr) return std::unexpected(update_error_download("已有更新正在下载，请稍候"));

  const auto candidate = slots.update_check.copy();
  if (!candidate) return std::unexpected(update_error_check("请先检查更新"));
  if (auto refused = refuse_unless_newer(host.running_version, candidate->version)) {
    return std::unexpected(std::move(*refused));
  }

  const auto dir = target_directory(host, candidate->package_kind);
  if (!dir) return std::unexpected(dir.error());
  if (auto writable = probe_writable(*dir, host.process_id); !writable) return std::unexpected(writable.error());
  // The old kept package is discarded only after every check has passed, so a refused start keeps
  // it.
  discard_downloaded_update(slots.downloaded_update);

  // The package name is built from the version, process id, current time and package kind, inside
  // the target directory.
  DownloadRun run{access, host, *candidate, *claim.job(), stop,
                  *dir / package_file_name(candidate->version, host.process_id, host.now_ms(), candidate->package_kind)};
  // The download may go through the configured proxy channels; the file is still accepted only if
  // it matches the digest from the officially fetched candidate.
  const auto channels = download::valid_proxies(download::configured_proxies(access.config));
  auto client = download::build_http_client(access.client);
  if (!client) return std::unexpected(update_error_download(client.error()));
  const auto candidates = access.memory.with(
      [&](const download::ChannelMemory& memory) { return download::channel_candidates(memory, channels); });
  config::log_info(kLogTarget, fmt::format("开始下载更新 v{}（{}，通道候选 {} 条）", candidate->version,
                                           candidate->asset_name, candidates.size()));

  download::AttemptNotes notes;
  // This points into candidates, which lives until the function returns.
  const download::ChannelView* delivered = nullptr;
  for (const auto& channel : candidates) {
    const auto result = try_channel(run, *client, channel, notes);
    if (result == AttemptResult::Canceled) {
      // A cancel removes the partial file and counts as an outcome, "canceled", not as an error.
      platform::remove_quietly(run.package);
      config::log_info(kLogTarget, "用户取消应用更新下载（临时文件已清理）");
      return AppUpdateOutcome{"canceled", ""};
    }
    if (result == AttemptResult::Delivered) {
      delivered = &channel;
      break;
    }
  }
  if (delivered == nullptr) {
    platform::remove_quietly(run.package);
    // Empty notes mean no channel was attempted, so there is no failure detail to join.
    if (notes.empty()) return std::unexpected(update_error_download("更新包下载失败：可用下载通道都被跳过了，请重试"));
    return std::unexpected(
        update_error_download(fmt::format("更新包下载失败（{}）", download::join_attempt_notes(notes))));
  }

  // The "verify" phase is reported at 100% on the channel that delivered the file.
  run.emit("verify", 100, *delivered);
  const auto digest = download::sha256_file_hex(run.package);
  if (!digest) {
    platform::remove_quietly(run.package);
    return std::unexpected(update_error_download(fmt::format("校验更新包失败：{}", digest.error())));
  }
  // Any mismatch deletes the file, and nothing is kept.
  if (*digest != candidate->sha256) {
    platform::remove_quietly(run.package);
    config::log_error(kLogTarget, fmt::format("{} 校验不通过，已删除下载文件", candidate->asset_name));
    return std::unexpected(update_error_download("更新包校验未通过，请重试"));
  }

  const auto kept_path = place_verified(run.package, *candidate);
  if (!kept_path) return std::unexpected(kept_path.error());
  config::log_info(kLogTarget, fmt::format("更新包已校验并保留待应用：v{}（{}，通道 {}）", candidate->version,
                                           candidate->asset_name, download::channel_label(*delivered)));
  // The kept package records the final path, which is the ".deb" name for a Debian package, and
  // apply_app_update takes it from here.
  slots.downloaded_update.put(
      KeptUpdatePackage{*kept_path, candidate->version, candidate->asset_name, candidate->package_kind});
  // Channel memory is cleared only after a verified package is kept, so failures recorded during
  // this run do not carry over.
  download::clear_channel_memory(access.memory);
  return AppUpdateOutcome{"ready", candidate->version};
}

}  // namespace vantrel::self_update
