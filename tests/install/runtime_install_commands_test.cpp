/*
 * Covers the install commands as seen from outside: start, confirm, cancel and switch. It also
 * covers the job slot that marks a running install and the pending store holding an unverified
 * archive awaiting confirmation. `scrcpy_dir_change_refusal` consults both the job slot and the
 * pending store. A pending archive owns a staging directory on disk. Replacing, cancelling,
 * consuming or superseding it deletes that directory. Refusals that come before any download must
 * leave the pending archive untouched. Archive entries with NUL or control characters in their
 * names are refused, with those characters escaped in the returned and logged text.
 */
#include "install/runtime_install_commands.hpp"

#include <future>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "download/channel_loop.hpp"
#include "install/pending_install.hpp"
#include "support/log_capture.hpp"
#include "support/runtime_release_rig.hpp"

namespace vantrel::install {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using nlohmann::ordered_json;
using testing::ArchiveItem;
using testing::LogCapture;
using testing::Route;
using testing::RuntimeReleaseRig;
using testing::sorted_names_in;
using testing::wait_until;

using StartResult = std::expected<InstallOutcome, config::UserError>;

// `code` defaults to `install.failed`; confirm failures pass `install.confirmFailed` instead.
std::string detail_of(const StartResult& result, std::string_view code = "install.failed") {
  EXPECT_FALSE(result.has_value());
  if (result.has_value()) return {};
  EXPECT_EQ(result.error().code, code);
  return result.error().detail.value_or("");
}

// A refusal must carry the code `environment.dirLocked`. Only its detail text is returned for
// comparison.
std::optional<std::string> dir_refusal(RuntimeReleaseRig& rig) {
  const auto refusal = scrcpy_dir_change_refusal(rig.job_slot, rig.pending);
  if (!refusal) return std::nullopt;
  EXPECT_EQ(refusal->code, "environment.dirLocked");
  return refusal->detail;
}

// A release without a checksum list: the run ends waiting for confirmation.
void publish_unverifiable(RuntimeReleaseRig& rig) { rig.server.serve(rig.archive_path(), rig.runtime_archive()); }

// An archive the user was asked about earlier, with its staging directory on disk.
DownloadedArchive earlier_pending(RuntimeReleaseRig& rig) {
  // The reason string is stored with the archive and later becomes the unverified reason shown to
  // the user.
  auto archive = rig.staged_archive(testing::runtime_items("root"), "无法获取官方校验值（earlier）");
  // The archive is put straight into the store, so no earlier staging directory is cleaned up
  // here.
  rig.pending.put(archive);
  return archive;
}

// Each case fails before doing any work. It writes no log line, sends no event and makes no
// request. The earlier pending archive and its staging directory survive.
TEST(RuntimeInstallCommandsTest, RefusalsComeAtOnceAndKeepAPendingConfirmation) {
  struct Case {
    const char* name;
    std::function<void(RuntimeReleaseRig&)> arrange;
    std::function<std::string(RuntimeReleaseRig&)> detail;
  };
  const std::vector<Case> cases = {
      {"SessionsRun", [](RuntimeReleaseRig& rig) { rig.running_devices = 2; },
       [](RuntimeReleaseRig&) { return std::string("仍有 2 台设备的会话在运行，请先断开连接再重新下载。"); }},
      {"ForeignCustomDirectory",
       [](RuntimeReleaseRig& rig) {
         testing::write_file_bytes(rig.base / "mine" / "photo.jpg", "x");
         rig.set_custom_dir(rig.base / "mine");
       },
       [](RuntimeReleaseRig& rig) {
         return fmt::format("目录 {} 内已有其它文件，为避免误删，本次未开始安装。请改选一个空目录，或先备份该目录。",
                            (rig.base / "mine").string());
       }},
      {"NoApplicationDataDirectory",
       [](RuntimeReleaseRig& rig) {
         rig.context.app_data_dir = []() -> std::expected<fs::path, std::string> { return std::unexpected("unknown path"); };
       },
       [](RuntimeReleaseRig&) { return std::string("unknown path"); }},
  };
  for (const auto& c : cases) {
    RuntimeReleaseRig rig;
    // Every case gets the `mine` directory; only the foreign-directory case puts a file in it and
    // selects it.
    fs::create_directories(rig.base / "mine");
    rig.publish_verified();
    // The pending archive is set up before `arrange`, so the refusal has to happen while a
    // confirmation is already waiting.
    const auto pending = earlier_pending(rig);
    c.arrange(rig);
    LogCapture log;

    EXPECT_EQ(detail_of(start_scrcpy_install(rig.context, std::nullopt)), c.detail(rig)) << c.name;
    EXPECT_TRUE(log.lines().empty()) << c.name;
    EXPECT_TRUE(rig.events().empty()) << c.name;
    EXPECT_EQ(rig.server.requests().size(), 0u) << c.name;
    EXPECT_THAT(sorted_names_in(rig.data), ElementsAre(pending.staging_dir.filename().string())) << c.name;
    EXPECT_TRUE(rig.pending.copy().has_value()) << c.name;
  }
}

TEST(RuntimeInstallCommandsTest, ARunStaysRegisteredUntilItEndsAndRefusesASecondStart) {
  RuntimeReleaseRig rig;
  rig.publish_verified(Route{.stall_before_headers = 120s});
  auto first = std::async(std::launch::async, [&] { return start_scrcpy_install(rig.context, std::nullopt); });
  // The first run stalls at its archive request and stays registered in the job slot while the
  // test probes it.
  ASSERT_TRUE(wait_until([&] { return rig.server.hits(rig.archive_path()) == 1; }));

  EXPECT_TRUE(install_in_progress(rig.job_slot));
  EXPECT_EQ(dir_refusal(rig), "运行环境获取进行中，请等待本次获取结束后再修改目录");
  // A second start is refused even with a different mode. The archive hit count stays at 1,
  // showing it never reached the network.
  EXPECT_EQ(detail_of(start_scrcpy_install(rig.context, "latest")), "已有一次运行环境获取在进行中，请等待其结束或先取消后再试。");

  cancel_scrcpy_install(rig.context);
  ASSERT_EQ(first.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(first.get()->status, "canceled");
  EXPECT_FALSE(install_in_progress(rig.job_slot));
  EXPECT_EQ(dir_refusal(rig), std::nullopt);
  EXPECT_EQ(rig.server.hits(rig.archive_path()), 1u);
}

TEST(RuntimeInstallCommandsTest, TheRegistrationCoversTheVerifiedInstallAndEndsBeforeTheAnswer) {
  RuntimeReleaseRig rig;
  rig.publish_verified();
  std::vector<bool> registered_at_done;
  rig.on_event = [&](const ordered_json& event) {
    // Records whether the job slot is still taken when the done event is sent.
    if (event["phase"] == "done") registered_at_done.push_back(install_in_progress(rig.job_slot));
  };
  ASSERT_TRUE(start_scrcpy_install(rig.context, std::nullopt).has_value());
  // Still registered at done, yet cleared by the time `start_scrcpy_install` returns.
  EXPECT_THAT(registered_at_done, ElementsAre(true));
  EXPECT_FALSE(install_in_progress(rig.job_slot));
}

TEST(RuntimeInstallCommandsTest, AnUnverifiedArchiveIsInstalledOnceTheUserConfirms) {
  RuntimeReleaseRig rig;
  publish_unverifiable(rig);
  const auto asked = start_scrcpy_install(rig.context, std::nullopt);
  ASSERT_TRUE(asked.has_value());
  // Waiting for confirmation frees the job slot. A directory change is still refused, switch
  // reports there is no run, and nothing is installed yet.
  EXPECT_EQ(asked->status, "needsConfirmation");
  EXPECT_FALSE(install_in_progress(rig.job_slot));
  EXPECT_EQ(dir_refusal(rig), "本次获取尚待确认，请先完成或取消后再修改目录");
  EXPECT_EQ(switch_scrcpy_channel(rig.context), std::unexpected(config::make_user_error("install.noInstall")));
  ASSERT_TRUE(rig.pending.copy().has_value());
  EXPECT_FALSE(fs::exists(rig.default_dir()));
  LogCapture log;

  const auto confirmed = confirm_scrcpy_install(rig.context);
  ASSERT_TRUE(confirmed.has_value());
  // The confirmed outcome is done but unverified, and it repeats the reason given in the earlier
  // answer.
  EXPECT_EQ(ordered_json(*confirmed).dump(),
            fmt::format(R"({{"status":"done","version":"5.0.1","asset":"{}","channelUrl":"{}","verified":false,)"
                        R"("channelView":{{"kind":"official"}},"unverifiedReasonMessage":{{"code":"install.unverified",)"
                        R"("detail":"{}"}},"noteMessage":null}})",
                        rig.asset(), rig.archive_url(), asked->unverifiedReasonMessage->detail.value()));
  EXPECT_THAT(log.text(), HasSubstr("[INFO] [env] 用户确认后继续安装完成：v5.0.1（未经校验（用户已确认））\n"));
  EXPECT_EQ(testing::read_file_bytes(rig.default_dir() / "scrcpy"), "new");
  EXPECT_THAT(sorted_names_in(rig.data), ElementsAre(rig.default_dir().filename().string()));
  EXPECT_EQ(dir_refusal(rig), std::nullopt);

  LogCapture second;
  // Confirmation consumes the pending archive. A second confirm finds nothing and writes no log
  // line.
  EXPECT_EQ(detail_of(confirm_scrcpy_install(rig.context), "install.confirmFailed"), "没有待确认的安装，请重新发起下载");
  EXPECT_TRUE(second.lines().empty());
}

TEST(RuntimeInstallCommandsTest, CancelOrANewStartDropsThePendingArchiveWithItsDirectory) {
  {
    RuntimeReleaseRig rig;
    const auto pending = earlier_pending(rig);
    // Cancel with no active run still drops the pending archive and deletes its staging directory.
    cancel_scrcpy_install(rig.context);
    EXPECT_FALSE(fs::exists(pending.staging_dir));
    EXPECT_EQ(detail_of(confirm_scrcpy_install(rig.context), "install.confirmFailed"), "没有待确认的安装，请重新发起下载");
  }
  {
    RuntimeReleaseRig rig;
    rig.publish_verified();
    const auto pending = earlier_pending(rig);
    // A new start that succeeds also drops the earlier pending archive.
    ASSERT_TRUE(start_scrcpy_install(rig.context, std::nullopt).has_value());
    EXPECT_FALSE(fs::exists(pending.staging_dir));
    EXPECT_EQ(rig.pending.copy(), std::nullopt);
  }
}

TEST(RuntimeInstallCommandsTest, ANewPendingArchiveDeletesTheDirectoryOfTheOneItReplaces) {
  RuntimeReleaseRig rig;
  const auto first = earlier_pending(rig);
  const auto second = rig.staged_archive(testing::runtime_items("root"), "reason");
  // Keeping a second archive deletes the first one's staging directory but leaves the new one's
  // files in place.
  keep_pending_install(rig.pending, second);
  EXPECT_FALSE(fs::exists(first.staging_dir));
  EXPECT_TRUE(fs::exists(second.archive));
  EXPECT_EQ(rig.pending.copy()->staging_dir, second.staging_dir);
}

TEST(RuntimeInstallCommandsTest, AFailedConfirmedInstallConsumesTheArchive) {
  RuntimeReleaseRig rig;
  // The staged archive holds only a readme, so unpacking finds no `scrcpy`.
  const auto pending = rig.staged_archive({ArchiveItem::file("readme", "no runtime here")}, "reason");
  rig.pending.put(pending);
  LogCapture log;
  const auto result = confirm_scrcpy_install(rig.context);
  const std::string text =
      fmt::format("解压结果中未找到 scrcpy，已放弃本次安装（原运行环境未改动）。{}", download::kManualRuntimeHint);
  EXPECT_EQ(detail_of(result, "install.confirmFailed"), text);
  EXPECT_THAT(log.text(), HasSubstr("[ERROR] [env] 运行环境安装失败：" + text + "\n"));
  // Even though the install failed, the pending archive is consumed and its staging directory
  // removed.
  EXPECT_FALSE(fs::exists(pending.staging_dir));
  EXPECT_EQ(rig.pending.copy(), std::nullopt);
}

TEST(RuntimeInstallCommandsTest, AVerifiedArchiveWhoseNameHidesANulIsRefused) {
  RuntimeReleaseRig rig;
  const std::string folder = "scrcpy-linux-x86_64-v5.0.1/";
  // After the real scrcpy, an entry whose pax name reads "scrcpy" up to its NUL.
  const std::string tar =
      testing::tar_entry(folder, "", '5') + testing::tar_entry(folder + "scrcpy", "genuine") +
      testing::tar_entry(folder + "adb", "adb") +
      testing::tar_entry("PaxHeaders/x", testing::pax_record("path", folder + std::string("scrcpy\0.evil", 12)), 'x', 0644) +
      testing::tar_entry(folder + "placeholder", "replacement") + testing::tar_end();
  rig.publish_verified(Route{.body = testing::gzip_bytes(tar)});
  LogCapture log;
  // The NUL is shown escaped as \x00 in the refusal text.
  const std::string text = "压缩包内含非法路径：" + folder + "scrcpy\\x00.evil";
  EXPECT_EQ(detail_of(start_scrcpy_install(rig.context, std::nullopt)), text);
  // The refusal comes before anything is installed.
  EXPECT_FALSE(fs::exists(rig.default_dir()));
  EXPECT_THAT(log.text(), HasSubstr("[ERROR] [env] 运行环境获取失败：" + text + "\n"));
}

TEST(RuntimeInstallCommandsTest, AnEntryNameCannotForgeALogLineOrCarryControlCharactersToThePage) {
  RuntimeReleaseRig rig;
  const std::string forged = "2025-03-07 09:05:02.041 [INFO] [env] 运行环境已就绪（v5.0.1）";
  auto items = testing::runtime_items("scrcpy-linux-x86_64-v5.0.1");
  // The symlink's name embeds a newline, a full log-style line and a carriage return.
  items.push_back(ArchiveItem::symlink("scrcpy-linux-x86_64-v5.0.1/x\n" + forged + "\r", "/bin/sh"));
  const auto archive = rig.base / "forged-archive";
  testing::write_archive(archive, rig.archive_kind(), items);
  rig.publish_verified(Route{.body = testing::read_file_bytes(archive)});
  LogCapture log;
  const std::string detail = detail_of(start_scrcpy_install(rig.context, std::nullopt));
  // The refusal escapes the newline and carriage return as \n and \r, so the entry's name cannot
  // start a new log line.
  EXPECT_EQ(detail, "压缩包内含不允许的条目类型（符号链接）：scrcpy-linux-x86_64-v5.0.1/x\\n" + forged + "\\r");
  for (const auto& line : log.lines()) {
    EXPECT_FALSE(line.starts_with("[INFO] [env] 运行环境已就绪")) << line;
    // No captured log line may contain a raw carriage return.
    EXPECT_EQ(line.find('\r'), std::string::npos) << line;
  }
  EXPECT_THAT(log.text(), HasSubstr("[ERROR] [env] 运行环境获取失败：" + detail + "\n"));
}

TEST(RuntimeInstallCommandsTest, SwitchNeedsARunAndCancelNeverFails) {
  RuntimeReleaseRig rig;
  LogCapture log;
  // With no active run, switch fails with `install.noInstall`. Cancel returns nothing and logs
  // nothing.
  EXPECT_EQ(switch_scrcpy_channel(rig.context), std::unexpected(config::make_user_error("install.noInstall")));
  cancel_scrcpy_install(rig.context);
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace vantrel::install
