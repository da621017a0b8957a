/*
 * Drives apply_app_update through ApplyRig. ApplyRig wraps an AppUpdateRig and replaces each side
 * effect (saving configuration, stopping sessions, opening a file with the desktop, starting a
 * program, requesting exit) with a hook. Each hook logs its call in order and returns an answer a
 * test can set first. A package is put into rig.downloaded_update before apply runs. A deb goes to
 * the desktop opener, while an AppImage replaces the user's file in place, leaves a backup beside
 * it and relaunches after save and stop. Versions that are not newer, and file failures, leave the
 * running program's file untouched.
 */
#include "self_update/app_update_apply.hpp"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/app_update_rig.hpp"
#include "support/file_contents.hpp"
#include "support/log_capture.hpp"

namespace vantrel::self_update {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::LogCapture;

namespace fs = std::filesystem;

constexpr const char* kDeb = "Vantrel_2.8.0_linux_amd64.deb";
constexpr const char* kAppImage = "Vantrel_2.8.0_linux_amd64.AppImage";
// This is the backup left in the apps directory after a successful replacement. It carries the
// version and the same 4242 that is later passed to --relaunch-after.
constexpr const char* kBackupName = ".vl2-app-update-backup-2.8.0-4242-1700000000000";

// Masking with perms::all compares only permission bits.
fs::perms mode_of(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }

// The update's surroundings with hooks that record what they were asked, in order.
struct ApplyRig {
  testing::AppUpdateRig rig;
  fs::path apps = rig.dir / "apps";
  fs::path appimage = apps / "Vantrel.AppImage";
  std::vector<std::string> calls;
  std::vector<std::string> started_args;
  // Each answer defaults to success. A test assigns std::unexpected to make the matching hook
  // fail.
  std::expected<void, std::string> open_answer{};
  std::expected<void, std::string> save_answer{};
  std::expected<int, std::string> start_answer{777};
  ApplyHooks hooks;

  ApplyRig() {
    fs::create_directories(apps);
    hooks.save_config = [this] {
      calls.push_back("save");
      return save_answer;
    };
    hooks.stop_sessions = [this] { calls.push_back("stop"); };
    hooks.request_exit = [this](int code) { calls.push_back(fmt::format("exit {}", code)); };
    hooks.open_with_desktop = [this](const fs::path& file) {
      calls.push_back("open " + file.string());
      return open_answer;
    };
    hooks.start_program = [this](const fs::path& program, std::vector<std::string> args) {
      calls.push_back("start " + program.string());
      started_args = std::move(args);
      return start_answer;
    };
  }

  // The default version 2.8.0 is newer than the running v2.7.0, so the package is applicable.
  KeptUpdatePackage keep_deb(std::string version = "2.8.0") {
    const auto file = rig.app_data / kDeb;
    testing::write_file_bytes(file, "deb bytes");
    KeptUpdatePackage package{file, std::move(version), kDeb, PackageKind::Deb};
    rig.downloaded_update.put(package);
    return package;
  }

  // The user's AppImage ("old", mode 0750) and a verified package of the new one next to it.
  KeptUpdatePackage keep_appimage(std::string version = "2.8.0") {
    testing::write_file_bytes(appimage, "old");
    fs::permissions(appimage, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    rig.host.appimage = appimage.string();
    // The download sits beside the AppImage with owner read-write only, so a successful
    // replacement must take the old file's mode, not the download's.
    const auto file = apps / ".vl2-app-update-2.8.0-4242-1700000000000.download";
    testing::write_file_bytes(file, "new");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    KeptUpdatePackage package{file, std::move(version), kAppImage, PackageKind::AppImage};
    rig.downloaded_update.put(package);
    return package;
  }

  std::expected<void, AppUpdateError> apply() { return apply_app_update(rig.downloaded_update, rig.host, hooks); }
};

TEST(AppUpdateApplyTest, WithoutAKeptPackageThereIsNothingToApply) {
  ApplyRig apply;
  // With nothing kept, apply fails with a download-kind error and calls no hook.
  EXPECT_EQ(apply.apply().error(), update_error_download("没有已下载的更新包，请重新检查更新"));
  EXPECT_THAT(apply.calls, IsEmpty());
}

TEST(AppUpdateApplyTest, ADebianPackageGoesToTheSystemInstallerAndTheProgramRunsOn) {
  ApplyRig apply;
  const auto package = apply.keep_deb();
  LogCapture log;
  ASSERT_TRUE(apply.apply().has_value());
  // Only the opener runs. The program keeps running, so there is no save, stop, start or exit.
  EXPECT_THAT(apply.calls, ElementsAre("open " + package.path.string()));
  // The record is cleared, but the deb file stays on disk.
  EXPECT_EQ(apply.rig.downloaded_update.copy(), std::nullopt);
  EXPECT_TRUE(fs::exists(package.path));
  EXPECT_THAT(log.text(), HasSubstr("[INFO] [app-update] 已把 Vantrel_2.8.0_linux_amd64.deb 交给系统安装器\n"));
}

TEST(AppUpdateApplyTest, ARefusedDebianPackageIsKeptForAnotherTry) {
  ApplyRig apply;
  const auto package = apply.keep_deb();
  apply.open_answer = std::unexpected(std::string("没有可以打开它的程序"));
  // A refused hand-off is a write error that carries the opener's message, and the record is kept
  // so a later apply can retry.
  EXPECT_EQ(apply.apply().error(), update_error_write("无法交给系统安装器：没有可以打开它的程序"));
  EXPECT_EQ(apply.rig.downloaded_update.copy(), package);
}

TEST(AppUpdateApplyTest, APackageThatIsNotNewerIsNeverAppliedAndIsDeleted) {
  // Both an equal and an older version are rejected as check errors. The file is deleted and the
  // record cleared before any hook runs.
  for (const char* version : {"2.7.0", "2.6.3"}) {
    ApplyRig apply;
    const auto deb = apply.keep_deb(version);
    EXPECT_EQ(apply.apply().error(),
              update_error_check(fmt::format("v{} 不比当前运行的 v2.7.0 新，不能用于更新", version)));
    EXPECT_FALSE(fs::exists(deb.path));

    // The rig is reused: the rejection above emptied the record, so another package can be kept.
    const auto appimage = apply.keep_appimage(version);
    EXPECT_EQ(apply.apply().error().kind, "check");
    EXPECT_FALSE(fs::exists(appimage.path));
    EXPECT_EQ(testing::read_file_bytes(apply.appimage), "old");
    EXPECT_THAT(apply.calls, IsEmpty());
    EXPECT_EQ(apply.rig.downloaded_update.copy(), std::nullopt);
  }
}

TEST(AppUpdateApplyTest, AnAppImageIsReplacedKeepingItsModeThenRelaunchedAfterTheSaveAndTheStop) {
  ApplyRig apply;
  const auto package = apply.keep_appimage();
  LogCapture log;
  ASSERT_TRUE(apply.apply().has_value());
  EXPECT_EQ(testing::read_file_bytes(apply.appimage), "new");
  // The new content gets the old AppImage's owner-all, group read-exec mode.
  EXPECT_EQ(mode_of(apply.appimage), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_FALSE(fs::exists(package.path));
  EXPECT_EQ(testing::read_file_bytes(apply.apps / kBackupName), "old");
  // Save and stop come before the new program starts, and exit 0 comes last.
  EXPECT_THAT(apply.calls, ElementsAre("save", "stop", "start " + apply.appimage.string(), "exit 0"));
  EXPECT_THAT(apply.started_args, ElementsAre("--relaunch-after", "4242"));
  EXPECT_THAT(log.text(), HasSubstr(fmt::format("[INFO] [app-update] 已替换为 v2.8.0 并启动新进程（{}，等待旧实例退出）\n",
                                                apply.appimage.string())));
}

TEST(AppUpdateApplyTest, AFailedConfigurationSaveIsOnlyAWarning) {
  ApplyRig apply;
  apply.keep_appimage();
  apply.save_answer = std::unexpected(std::string("磁盘已满"));
  LogCapture log;
  ASSERT_TRUE(apply.apply().has_value());
  // A save failure only produces a warning, and stop, start and exit still follow.
  EXPECT_THAT(log.text(), HasSubstr("[WARN] [app-update] 重启更新前保存配置失败：磁盘已满\n"));
  EXPECT_THAT(apply.calls, ElementsAre("save", "stop", "start " + apply.appimage.string(), "exit 0"));
}

TEST(AppUpdateApplyTest, ANewVersionThatCannotStartLeavesTheOldFileInPlace) {
  ApplyRig apply;
  apply.keep_appimage();
  apply.start_answer = std::unexpected(std::string("Exec format error"));
  EXPECT_EQ(apply.apply().error(), update_error_write("新版本启动失败：Exec format error"));
  // After a failed start, the old content and mode are restored and no backup or download is left
  // in the apps directory.
  EXPECT_EQ(testing::read_file_bytes(apply.appimage), "old");
  EXPECT_EQ(mode_of(apply.appimage), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_THAT(testing::sorted_names_in(apply.apps), ElementsAre("Vantrel.AppImage"));
  // The sessions were already stopped; the program does not end.
  EXPECT_THAT(apply.calls, ElementsAre("save", "stop", "start " + apply.appimage.string()));
  // The record is cleared even though the update failed.
  EXPECT_EQ(apply.rig.downloaded_update.copy(), std::nullopt);
}

TEST(AppUpdateApplyTest, FileFailuresLeaveTheRunningProgramsFileAlone) {
  {
    ApplyRig apply;
    apply.keep_appimage();
    // Without a known AppImage path there is nothing to replace.
    apply.rig.host.appimage.reset();
    EXPECT_EQ(apply.apply().error(), update_error_write("无法定位当前 AppImage"));
  }
  {
    ApplyRig apply;
    const auto package = apply.keep_appimage();
    // A vanished download fails the write before the running file is touched, and no stray files
    // remain.
    fs::remove(package.path);
    const auto failed = apply.apply();
    EXPECT_EQ(failed.error().kind, "write");
    EXPECT_THAT(failed.error().message, ::testing::StartsWith("无法写入新版本程序："));
    EXPECT_EQ(testing::read_file_bytes(apply.appimage), "old");
    EXPECT_THAT(testing::sorted_names_in(apply.apps), ElementsAre("Vantrel.AppImage"));
  }
  {
    ApplyRig apply;
    apply.keep_appimage();
    // A missing current file fails before any hook runs, so nothing is saved or stopped.
    fs::remove(apply.appimage);
    const auto failed = apply.apply();
    EXPECT_EQ(failed.error().kind, "write");
    EXPECT_THAT(failed.error().message, ::testing::StartsWith("无法替换正在运行的程序："));
    EXPECT_THAT(apply.calls, IsEmpty());
  }
}

}  // namespace
}  // namespace vantrel::self_update
