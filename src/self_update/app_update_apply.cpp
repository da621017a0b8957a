/*
 * Puts the update package from the kept slot to use. Debian packages and disk images go to the
 * desktop's opener through the hooks; if that fails, the package goes back into the slot. Any
 * other package replaces the running file, either the AppImage or the program file, in two renames
 * inside its directory. The old file is first renamed to a backup and moved back if a later step
 * fails. After the swap, the configuration is saved, sessions are stopped, the new file is started
 * with "--relaunch-after" and this process's id, and exit is requested.
 */
#include "self_update/app_update_apply.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "config/logger.hpp"
#include "platform/file_io.hpp"
#include "self_update/app_update_files.hpp"
#include "self_update/app_update_versions.hpp"
#include "self_update/log_target.hpp"

namespace vantrel::self_update {
namespace {

std::string errno_text(int code) { return platform::error_text(std::error_code(code, std::generic_category())); }

// The rename's own result is ignored; the caller returns the error from the step that failed.
void restore_backup(const std::filesystem::path& backup, const std::filesystem::path& target) {
  (void)platform::rename_file(backup, target);
}

std::expected<void, AppUpdateError> hand_to_desktop(KeptPackageSlot& kept, KeptUpdatePackage package,
                                                    const ApplyHooks& hooks) {
  // The package kind only chooses the wording of the failure and log messages.
  const bool disk_image = package.package_kind == PackageKind::Dmg;
  // A missing hook is treated like a failed open, with a fixed message.
  auto opened = hooks.open_with_desktop ? hooks.open_with_desktop(package.path)
                                        : std::expected<void, std::string>(std::unexpect, "没有可用的系统打开方式");
  if (!opened) {
    const std::string message = fmt::format(fmt::runtime(disk_image ? "无法交给系统打开：{}" : "无法交给系统安装器：{}"),
                                            opened.error());
    // The package goes back into the slot so a retry can reuse it without downloading again.
    kept.put(std::move(package));
    return std::unexpected(update_error_write(message));
  }
  config::log_info(kLogTarget, fmt::format(fmt::runtime(disk_image ? "已把 {} 交给系统（Finder）打开" : "已把 {} 交给系统安装器"),
                                           package.asset_name));
  return {};
}

// The file the new version replaces.
std::expected<std::filesystem::path, AppUpdateError> replaced_file(const KeptUpdatePackage& package,
                                                                   const AppUpdateHost& host) {
  // An AppImage update replaces the file the host reports as the AppImage, not the program file.
  if (package.package_kind == PackageKind::AppImage) {
    if (!host.appimage) return std::unexpected(update_error_write("无法定位当前 AppImage"));
    return std::filesystem::path(*host.appimage);
  }
  auto program = host.program_file();
  if (!program) return std::unexpected(update_error_write(fmt::format("无法定位当前程序：{}", program.error())));
  return *program;
}

// The new file takes the permission bits of the one it replaces, the executable bits above all.
std::expected<void, AppUpdateError> take_permissions(const std::filesystem::path& package,
                                                     const std::filesystem::path& target) {
  struct stat facts {};
  // stat follows symlinks, so the mode comes from the file the target path resolves to.
  if (::stat(target.c_str(), &facts) != 0) {
    return std::unexpected(update_error_write(fmt::format("无法替换正在运行的程序：{}", errno_text(errno))));
  }
  // Only the low nine permission bits are copied, so setuid, setgid and sticky bits are never
  // given to the new file.
  if (::chmod(package.c_str(), facts.st_mode & 0777) != 0) {
    return std::unexpected(update_error_write(fmt::format("无法写入新版本程序：{}", errno_text(errno))));
  }
  return {};
}

}  // namespace

std::expected<void, AppUpdateError> apply_app_update(KeptPackageSlot& kept, const AppUpdateHost& host,
                                                     const ApplyHooks& hooks) {
  // take empties the slot; only a failed hand-off to the desktop puts the package back, and every
  // other failure below leaves the slot empty.
  auto taken = kept.take();
  if (!taken) return std::unexpected(update_error_download("没有已下载的更新包，请重新检查更新"));
  KeptUpdatePackage package = std::move(*taken);
  // A package that is not newer is deleted before anything else is touched.
  if (auto refused = refuse_unless_newer(host.running_version, package.version)) {
    platform::remove_quietly(package.path);
    return std::unexpected(std::move(*refused));
  }
  if (package.package_kind == PackageKind::Deb || package.package_kind == PackageKind::Dmg) {
    return hand_to_desktop(kept, std::move(package), hooks);
  }

  const auto target = replaced_file(package, host);
  if (!target) return std::unexpected(target.error());
  const auto dir = target->parent_path();
  if (dir.empty()) return std::unexpected(update_error_write("无法定位程序所在目录"));
  // Permissions are set before any rename, so a failure here leaves the running file untouched.
  if (auto permitted = take_permissions(package.path, *target); !permitted) return std::unexpected(permitted.error());

  // The backup sits in the same directory as the target, named from the version, process id and
  // current time.
  const auto backup = dir / backup_file_name(package.version, host.process_id, host.now_ms());
  // The running file is moved aside first so the new file can take its exact name.
  if (const auto error = platform::rename_file(*target, backup)) {
    return std::unexpected(update_error_write(fmt::format("无法替换正在运行的程序：{}", platform::error_text(error))));
  }
  if (const auto error = platform::rename_file(package.path, *target)) {
    // The backup is renamed back so the original program stays in place.
    restore_backup(backup, *target);
    return std::unexpected(update_error_write(fmt::format("无法写入新版本程序：{}", platform::error_text(error))));
  }
  (void)platform::sync_directory(dir);

  // The two renames are done and the directory has been synced (its failure is ignored); a failed
  // configuration save is only logged and does not stop the update.
  if (hooks.save_config) {
    if (auto saved = hooks.save_config(); !saved) {
      config::log_warn(kLogTarget, fmt::format("重启更新前保存配置失败：{}", saved.error()));
    }
  }
  // Sessions are stopped before the new program starts, and they are not restarted if the start
  // then fails.
  if (hooks.stop_sessions) hooks.stop_sessions();

  // The new program receives this process's id after "--relaunch-after".
  auto started = hooks.start_program(*target, {"--relaunch-after", std::to_string(host.process_id)});
  if (!started) {
    // The new file is deleted and the backup moved back into its name; the saved configuration and
    // the stopped sessions stay as they are.
    platform::remove_quietly(*target);
    restore_backup(backup, *target);
    return std::unexpected(update_error_write(fmt::format("新版本启动失败：{}", started.error())));
  }
  config::log_info(kLogTarget, fmt::format("已替换为 v{} 并启动新进程（{}，等待旧实例退出）", package.version,
                                           target->string()));
  // Exit is requested only after the new process has started.
  if (hooks.request_exit) hooks.request_exit(0);
  return {};
}

}  // namespace vantrel::self_update
