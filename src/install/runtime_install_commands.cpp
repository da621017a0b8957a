/*
 * Exposes the runtime install as commands: start, cancel, channel switch, confirm and the
 * directory-change check. They share two context slots. The job slot marks a running download and
 * lets cancel and switch reach it, while the pending slot holds an archive waiting for
 * confirmation. start registers its job in one locked step, runs the blocking download, clears the
 * slot however the run ends, and turns the run's end into an outcome or a user error.
 */
#include "install/runtime_install_commands.hpp"

#include <fmt/format.h>

#include "config/logger.hpp"
#include "download/channel_view.hpp"
#include "install/install_target.hpp"
#include "install/locked_files.hpp"
#include "install/log_target.hpp"
#include "install/pending_install.hpp"
#include "install/runtime_download.hpp"
#include "install/runtime_install.hpp"

namespace vantrel::install {
namespace {

config::UserError install_failed(std::string_view detail) {
  return config::user_error_with_detail(config::make_user_error("install.failed"), detail);
}

config::UserError confirm_failed(std::string_view detail) {
  return config::user_error_with_detail(config::make_user_error("install.confirmFailed"), detail);
}

// The outcome's verified flag picks the note that goes into the completion logs.
std::string_view verification_note(bool verified) { return verified ? "已通过官方校验" : "未经校验（用户已确认）"; }

// Registers the run's job unless one is registered already, in one step under the slot's lock.
std::shared_ptr<download::InstallJob> register_job(InstallJobSlot& slot) {
  return slot.with(
      [](std::optional<std::shared_ptr<download::InstallJob>>& held) -> std::shared_ptr<download::InstallJob> {
        // A held entry that is an empty pointer counts as free and is overwritten.
        if (held && *held) return nullptr;
        held = std::make_shared<download::InstallJob>();
        return *held;
      });
}

// Empties the job slot when the run ends, however it ends.
class JobRegistration {
 public:
  explicit JobRegistration(InstallJobSlot& slot) : slot_(slot) {}
  // Clearing in the destructor frees the slot for the next start on any exit from the run's scope,
  // including a throw.
  ~JobRegistration() { slot_.put(std::nullopt); }
  JobRegistration(const JobRegistration&) = delete;
  JobRegistration& operator=(const JobRegistration&) = delete;

 private:
  InstallJobSlot& slot_;
};

}  // namespace

std::shared_ptr<download::InstallJob> current_install_job(InstallJobSlot& slot) {
  return slot.with([](const std::optional<std::shared_ptr<download::InstallJob>>& held) {
    return held ? *held : std::shared_ptr<download::InstallJob>();
  });
}

bool install_in_progress(InstallJobSlot& slot) { return current_install_job(slot) != nullptr; }

std::expected<InstallOutcome, config::UserError> start_scrcpy_install(RuntimeInstallContext& context,
                                                                      const std::optional<std::string>& mode) {
  // An absent mode compares unequal to "latest", so it selects the pinned version.
  const bool latest = mode == "latest";
  const auto dir = current_scrcpy_dir(context);
  if (!dir) return std::unexpected(install_failed(dir.error()));
  if (auto allowed = check_install_target(*dir, custom_scrcpy_dir(context).has_value()); !allowed) {
    return std::unexpected(install_failed(allowed.error()));
  }
  const std::size_t running = context.running_session_devices ? context.running_session_devices() : 0;
  if (auto refusal = sessions_running_error(running)) return std::unexpected(install_failed(*refusal));

  // Registration comes after the directory and session checks, so a refused start never occupies
  // the slot.
  const auto job = register_job(context.install_job);
  if (!job) return std::unexpected(install_failed("已有一次运行环境获取在进行中，请等待其结束或先取消后再试。"));
  RunEnd ended;
  {
    const JobRegistration registration(context.install_job);
    // This scan only logs; the refusal based on held files happens inside the install, after adb
    // is stopped.
    if (find_locked_files(*dir)) {
      config::log_info(kLogTarget, "运行环境目录内有进程占用（通常是本应用探测拉起的 adb 服务端），将在替换前结束它");
    }
    // An archive still waiting from an earlier run is dropped before the new download starts.
    discard_pending_install(context.pending_install);
    ended = download_runtime(context, *job, latest);
  }

  if (auto* outcome = std::get_if<InstallOutcome>(&ended)) {
    // Only a "done" outcome is logged here; any other outcome is returned without a log line.
    if (outcome->status == "done") {
      config::log_info(kLogTarget,
                       fmt::format("运行环境安装完成：v{}（通道 {}，{}）", outcome->version,
                                   outcome->channelView ? download::channel_label(*outcome->channelView) : "",
                                   verification_note(outcome->verified)));
    }
    return std::move(*outcome);
  }
  if (std::holds_alternative<RunCanceled>(ended)) {
    config::log_info(kLogTarget, "本次获取已被用户取消（原运行环境未改动）");
    // A cancel is answered as an ordinary outcome, not as an error.
    return canceled_install_outcome();
  }
  const auto& text = std::get<RunFailed>(ended).text;
  config::log_error(kLogTarget, fmt::format("运行环境获取失败：{}", text));
  return std::unexpected(install_failed(text));
}

void cancel_scrcpy_install(RuntimeInstallContext& context) {
  if (const auto job = current_install_job(context.install_job)) {
    config::log_info(kLogTarget, "用户请求取消本次获取");
    job->request_download_cancel();
  }
  // The pending archive is dropped even when no job runs, so cancel also answers a waiting
  // confirmation.
  discard_pending_install(context.pending_install);
}

std::expected<void, config::UserError> switch_scrcpy_channel(RuntimeInstallContext& context) {
  const auto job = current_install_job(context.install_job);
  if (!job) return std::unexpected(config::make_user_error("install.noInstall"));
  config::log_info(kLogTarget, "用户请求切换下载通道");
  job->request_channel_switch();
  return {};
}

std::expected<InstallOutcome, config::UserError> confirm_scrcpy_install(RuntimeInstallContext& context) {
  // take empties the slot first, so after a failed install nothing is left to confirm and the user
  // has to download again.
  auto archive = context.pending_install.take();
  if (!archive) return std::unexpected(confirm_failed("没有待确认的安装，请重新发起下载"));
  auto installed = finish_install(context, std::move(*archive));
  if (!installed) {
    config::log_error(kLogTarget, fmt::format("运行环境安装失败：{}", installed.error()));
    return std::unexpected(confirm_failed(installed.error()));
  }
  config::log_info(kLogTarget, fmt::format("用户确认后继续安装完成：v{}（{}）", installed->version,
                                           verification_note(installed->verified)));
  return std::move(*installed);
}

std::optional<config::UserError> scrcpy_dir_change_refusal(InstallJobSlot& job_slot, PendingInstallSlot& pending) {
  const auto locked = [](std::string_view detail) {
    return config::user_error_with_detail(config::make_user_error("environment.dirLocked"), detail);
  };
  if (install_in_progress(job_slot)) return locked("运行环境获取进行中，请等待本次获取结束后再修改目录");
  // The pending check reads the slot under its lock without taking the archive.
  if (pending.with([](const std::optional<DownloadedArchive>& held) { return held.has_value(); })) {
    return locked("本次获取尚待确认，请先完成或取消后再修改目录");
  }
  return std::nullopt;
}

}  // namespace vantrel::install
