/*
 * Exercises the update download end to end against the rig's loopback release server. Each test
 * publishes or routes a package, usually checks first, then calls start and inspects the outcome,
 * the recorded progress JSON, the log, the files left behind, and the shared slots for the running
 * download, the kept package and the channel memory. CheckedRig bundles publish-and-check so a
 * test can go straight to start. Cancel and switch tests run start on another thread and poll for
 * the 10 percent event first, so the control call lands in the middle of a transfer.
 */
#include "self_update/app_update_download.hpp"

#include <sys/stat.h>

#include <chrono>
#include <future>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "self_update/app_update_control.hpp"
#include "self_update/app_update_leftovers.hpp"
#include "support/app_update_rig.hpp"
#include "support/file_contents.hpp"
#include "support/log_capture.hpp"

namespace vantrel::self_update {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::AppUpdateRig;
using testing::LogCapture;
using testing::Route;

constexpr const char* kDeb = "Vantrel_2.8.0_linux_amd64.deb";
constexpr const char* kAppImage = "Vantrel_2.8.0_linux_amd64.AppImage";
constexpr const char* kTag = "v2.8.0";
// The name the download is written under. An AppImage keeps this exact name, while a verified
// Debian package is renamed to kKeptDeb.
constexpr const char* kPartName = ".vl2-app-update-2.8.0-4242-1700000000000.download";
// The verified Debian package: the download's own name with the package's ending.
constexpr const char* kKeptDeb = ".vl2-app-update-2.8.0-4242-1700000000000.deb";

// Deterministic filler cycling through 'a' to 'z', so byte comparisons catch truncation or a
// foreign body. For example, size 28 gives the alphabet followed by "ab".
std::string package_bytes(std::size_t size = 1000) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>('a' + i % 26);
  return bytes;
}

// The doubled braces are fmt escapes for literal braces, so official_progress(25) yields
// {"phase":"download","percent":25,"channelView":{"kind":"official"}}, the exact text the download
// emits for the official channel.
std::string official_progress(int percent) {
  return fmt::format(R"({{"phase":"download","percent":{},"channelView":{{"kind":"official"}}}})", percent);
}

std::vector<std::string> update_files_in(const std::filesystem::path& dir) {
  std::vector<std::string> found;
  for (const auto& name : testing::sorted_names_in(dir)) {
    // Matches the update's own prefix or either package ending, so partial downloads and kept
    // packages are both counted while unrelated files are ignored.
    if (name.starts_with(".vl2-app-update-") || name.ends_with(".deb") || name.ends_with(".AppImage")) {
      found.push_back(name);
    }
  }
  return found;
}

// Waits until the download has announced this percentage through the channel.
bool wait_for_progress(const AppUpdateRig& rig, const std::string& payload) {
  // Bounded at 10 seconds, so a missing event fails the calling ASSERT instead of hanging the
  // test.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& text : rig.progress_texts()) {
      if (text == payload) return true;
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

struct CheckedRig : AppUpdateRig {
  // A checked release whose package lies on the official host.
  explicit CheckedRig(std::string package = package_bytes()) : package(std::move(package)) {
    publish("2.8.0", kDeb, this->package);
    const auto checked = check();
    // Both the routes and the checked candidate must exist before any test calls start.
    EXPECT_TRUE(checked.has_value());
  }
  std::string package;
};

TEST(AppUpdateDownloadTest, ADownloadReportsEachNewPercentageThenVerifiesAndKeepsTheDebianPackage) {
  CheckedRig rig;
  // A 1000-byte body sent as four 250-byte pieces with pauses. Each piece boundary gives a new
  // percentage: 25, 50, 75, 100, after the initial 0.
  rig.server.route(rig.package_path(kTag, kDeb),
                   Route{.body = rig.package, .pieces = {250, 250, 250, 250}, .piece_pause = 30ms});
  LogCapture log;
  const auto outcome = rig.start();
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
  EXPECT_EQ(*outcome, (AppUpdateOutcome{"ready", "2.8.0"}));
  // Six events in order: the five download percentages, then a single verify event at 100.
  EXPECT_THAT(rig.progress_texts(),
              ElementsAre(official_progress(0), official_progress(25), official_progress(50), official_progress(75),
                          official_progress(100), R"({"phase":"verify","percent":100,"channelView":{"kind":"official"}})"));

  // Only the verified package carries a package's ending, and only it remains.
  const auto kept = rig.downloaded_update.copy();
  ASSERT_TRUE(kept.has_value());
  // The kept record holds the renamed path in app_data, the version, the asset name and the
  // package kind.
  EXPECT_EQ(*kept, (KeptUpdatePackage{rig.app_data / kKeptDeb, "2.8.0", kDeb, PackageKind::Deb}));
  EXPECT_EQ(testing::read_file_bytes(kept->path), rig.package);
  // The .download file under kPartName is gone; only the renamed, verified package remains.
  EXPECT_THAT(update_files_in(rig.app_data), ElementsAre(kKeptDeb));
  // The running-download slot is cleared once start returns.
  EXPECT_EQ(rig.update_download.copy(), nullptr);
  EXPECT_THAT(log.text(), HasSubstr("[INFO] [app-update] 开始下载更新 v2.8.0（Vantrel_2.8.0_linux_amd64.deb，通道候选 1 条）\n"));
  EXPECT_THAT(log.text(), HasSubstr("[INFO] [app-update] 下载更新：尝试通道 GitHub 直连\n"));
  EXPECT_THAT(log.text(), HasSubstr("[INFO] [app-update] 更新包已校验并保留待应用：v2.8.0（Vantrel_2.8.0_linux_amd64.deb，"
                                    "通道 GitHub 直连）\n"));

  // The package outlives its update by one start at most: the next start's clean-up finds it.
  const std::vector<std::filesystem::path> dirs{rig.app_data};
  // kKeptDeb starts with the update prefix, so the next start's clean-up removes it.
  remove_app_update_leftovers(dirs);
  EXPECT_THAT(update_files_in(rig.app_data), IsEmpty());
}

TEST(AppUpdateDownloadTest, WithoutAnAnnouncedLengthOnlyTheStartAndTheVerificationAreReported) {
  CheckedRig rig(package_bytes(700'000));
  // With no length announced, no percentage can be computed between the start and the end of the
  // transfer.
  rig.server.route(rig.package_path(kTag, kDeb), Route{.body = rig.package, .announce_length = false});
  ASSERT_TRUE(rig.start().has_value());
  EXPECT_THAT(rig.progress_texts(),
              ElementsAre(official_progress(0), R"({"phase":"verify","percent":100,"channelView":{"kind":"official"}})"));
}

TEST(AppUpdateDownloadTest, MirrorBytesCountOnlyWhenTheirDigestMatches) {
  CheckedRig rig;
  // One mirror under /m of the same server, used after the official channel.
  rig.set_proxies({rig.server.http_base() + "/m"});
  const auto official_url = rig.package_url(kTag, kDeb);
  const auto mirrored = AppUpdateRig::mirrored("/m", official_url);
  // The official host answers 404, so the mirror is the only channel left to try.
  rig.server.status(rig.package_path(kTag, kDeb), 404);
  // The mirror delivers different bytes, so the SHA-256 from the check does not match.
  rig.server.serve(mirrored, "a package of the mirror's own");
  const download::ChannelView elsewhere = download::ChannelView::proxy("https://elsewhere.invalid");
  rig.memory.with([&](download::ChannelMemory& memory) { memory.switched_away.push_back(elsewhere); });

  LogCapture log;
  EXPECT_EQ(rig.start().error(), update_error_download("更新包校验未通过，请重试"));
  EXPECT_THAT(log.text(), HasSubstr("[ERROR] [app-update] Vantrel_2.8.0_linux_amd64.deb 校验不通过，已删除下载文件\n"));
  EXPECT_THAT(log.text(), HasSubstr("更新下载通道「GitHub 直连」失败：HTTP 404（资产不存在）\n"));
  // The mismatching file is deleted, not kept.
  EXPECT_THAT(update_files_in(rig.app_data), IsEmpty());
  EXPECT_EQ(rig.downloaded_update.copy(), std::nullopt);
  EXPECT_EQ(rig.memory.copy().switched_away, std::vector<download::ChannelView>{elsewhere});

  // The same mirror with the published bytes is as good as the official host.
  rig.server.serve(mirrored, rig.package);
  ASSERT_TRUE(rig.start().has_value());
  EXPECT_EQ(testing::read_file_bytes(rig.app_data / kKeptDeb), rig.package);
  EXPECT_EQ(rig.memory.copy(), download::ChannelMemory{});
}

TEST(AppUpdateDownloadTest, WhenNoChannelDeliversEveryNoteIsGivenAndNoFileIsLeft) {
  CheckedRig rig;
  rig.set_proxies({rig.server.http_base() + "/m"});
  // The official body is cut off after 400 of its 1000 bytes, and the mirror answers 500.
  rig.server.route(rig.package_path(kTag, kDeb), Route{.body = rig.package, .truncate_after = 400});
  rig.server.status(AppUpdateRig::mirrored("/m", rig.package_url(kTag, kDeb)), 500);
  // The error names every channel's reason in try order: official first, then the proxy with its
  // base URL.
  EXPECT_EQ(rig.start().error(),
            update_error_download(fmt::format("更新包下载失败（GitHub 直连：响应内容读取失败；代理 {}/m：HTTP 500）",
                                              rig.server.http_base())));
  EXPECT_THAT(update_files_in(rig.app_data), IsEmpty());
  // Plain failures leave the channel memory at its default.
  EXPECT_EQ(rig.memory.copy(), download::ChannelMemory{});
}

TEST(AppUpdateDownloadTest, ACancelDuringAStallEndsTheRunWithoutAFileOrAnEvent) {
  CheckedRig rig;
  // The 30-second read limit is shorter than the 60-second stall, so without the cancel the run
  // would sit in one read for that long.
  rig.access.client.limits.read = 30s;
  // 100 of 1000 bytes are sent before the stall, which is the 10 percent event awaited below.
  rig.server.route(rig.package_path(kTag, kDeb), Route{.body = rig.package, .stall_after = 100, .stall = 60s});
  LogCapture log;
  // start blocks for the whole run, so it runs on its own thread while this thread cancels it.
  auto running = std::async(std::launch::async, [&] { return rig.start(); });
  ASSERT_TRUE(wait_for_progress(rig, official_progress(10)));

  // A second start while one runs is refused and leaves the first alone.
  EXPECT_EQ(rig.start().error(), update_error_download("已有更新正在下载，请稍候"));
  cancel_app_update(rig.update_download);
  const auto outcome = running.get();
  ASSERT_TRUE(outcome.has_value());
  // A canceled run still returns a value, not an error, with an empty version.
  EXPECT_EQ(*outcome, (AppUpdateOutcome{"canceled", ""}));
  // No event follows the 10 percent one, and no verify event is sent.
  EXPECT_THAT(rig.progress_texts(), ElementsAre(official_progress(0), official_progress(10)));
  EXPECT_THAT(update_files_in(rig.app_data), IsEmpty());
  EXPECT_EQ(rig.update_download.copy(), nullptr);
  EXPECT_THAT(log.text(), HasSubstr("[INFO] [app-update] 用户请求取消应用更新下载\n"));
  EXPECT_THAT(log.text(), HasSubstr("[INFO] [app-update] 用户取消应用更新下载（临时文件已清理）\n"));
}

TEST(AppUpdateDownloadTest, ASwitchMovesToTheNextChannelWithoutCountingAsAFailure) {
  CheckedRig rig;
  rig.access.client.limits.read = 30s;
  rig.set_proxies({rig.server.http_base() + "/m"});
  // The official channel stalls at 10 percent while the mirror has the full body, so a switch can
  // succeed.
  rig.server.route(rig.package_path(kTag, kDeb), Route{.body = rig.package, .stall_after = 100, .stall = 60s});
  rig.server.serve(AppUpdateRig::mirrored("/m", rig.package_url(kTag, kDeb)), rig.package);
  LogCapture log;
  auto running = std::async(std::launch::async, [&] { return rig.start(); });
  ASSERT_TRUE(wait_for_progress(rig, official_progress(10)));
  ASSERT_TRUE(switch_app_update_channel(rig.update_download).has_value());
  const auto outcome = running.get();
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
  EXPECT_EQ(outcome->status, "ready");
  EXPECT_THAT(log.text(), HasSubstr("[INFO] [app-update] 用户请求切换应用更新下载通道\n"));
  EXPECT_THAT(log.text(), HasSubstr("[INFO] [app-update] 用户切换通道：跳过「GitHub 直连」（不计为失败）\n"));
  // Index 2 is the mirror's first event, following the official 0 and 10.
  const auto texts = rig.progress_texts();
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[2], fmt::format(R"({{"phase":"download","percent":0,"channelView":{{"kind":"proxy","url":"{}/m"}}}})",
                                  rig.server.http_base()));
  // The successful download then empties the memory, the switch included.
  EXPECT_EQ(rig.memory.copy(), download::ChannelMemory{});
}

// Only the official channel exists, so skipping it leaves nothing to try.
TEST(AppUpdateDownloadTest, SkippingEveryChannelFailsWithTheSkippedText) {
  CheckedRig rig;
  rig.access.client.limits.read = 30s;
  rig.server.route(rig.package_path(kTag, kDeb), Route{.body = rig.package, .stall_after = 100, .stall = 60s});
  auto running = std::async(std::launch::async, [&] { return rig.start(); });
  ASSERT_TRUE(wait_for_progress(rig, official_progress(10)));
  ASSERT_TRUE(switch_app_update_channel(rig.update_download).has_value());
  EXPECT_EQ(running.get().error(), update_error_download("更新包下载失败：可用下载通道都被跳过了，请重试"));
  // The skipped official channel is remembered as switched away even though the run failed.
  EXPECT_EQ(rig.memory.copy().switched_away, std::vector<download::ChannelView>{download::ChannelView::official()});
  EXPECT_THAT(update_files_in(rig.app_data), IsEmpty());
}

TEST(AppUpdateDownloadTest, CancelAndSwitchWithNothingRunning) {
  AppUpdateRig rig;
  LogCapture log;
  cancel_app_update(rig.update_download);
  // With nothing running, cancel does nothing silently, while a switch returns an error; neither
  // writes a log line.
  EXPECT_EQ(switch_app_update_channel(rig.update_download).error(), "当前没有进行中的应用更新下载");
  EXPECT_THAT(log.text(), IsEmpty());
}

TEST(AppUpdateDownloadTest, NothingIsFetchedBeforeACheckOrForAReleaseThatIsNotNewer) {
  {
    AppUpdateRig rig;
    // Without a prior check, start fails as a check error and never creates a running download.
    EXPECT_EQ(rig.start().error(), update_error_check("请先检查更新"));
    EXPECT_EQ(rig.update_download.copy(), nullptr);
  }
  // The rig runs 2.7.0, so an equal and an older release are both refused.
  for (const char* version : {"2.7.0", "2.6.0"}) {
    AppUpdateRig rig;
    const std::string asset = fmt::format("Vantrel_{}_linux_amd64.deb", version);
    rig.publish(version, asset, package_bytes());
    ASSERT_TRUE(rig.check().has_value());
    EXPECT_EQ(rig.start().error(),
              update_error_check(fmt::format("v{} 不比当前运行的 v2.7.0 新，不能用于更新", version)));
    // The package URL is never requested.
    EXPECT_EQ(rig.server.hits(rig.package_path(fmt::format("v{}", version), asset)), 0u);
    EXPECT_EQ(rig.downloaded_update.copy(), std::nullopt);
    EXPECT_EQ(rig.update_download.copy(), nullptr);
  }
}

TEST(AppUpdateDownloadTest, AnAppImageDownloadsNextToTheUsersAppImage) {
  AppUpdateRig rig;
  const auto apps = rig.dir / "apps";
  std::filesystem::create_directories(apps);
  testing::write_file_bytes(apps / "Vantrel.AppImage", "old");
  // The AppImage path decides the folder the download goes to.
  rig.host.appimage = (apps / "Vantrel.AppImage").string();
  const std::string package = package_bytes();
  rig.publish("2.8.0", kAppImage, package);
  ASSERT_TRUE(rig.check().has_value());
  ASSERT_TRUE(rig.start().has_value());
  const auto kept = rig.downloaded_update.copy();
  ASSERT_TRUE(kept.has_value());
  // The AppImage keeps its download name in the AppImage's folder, with no rename to a package
  // ending.
  EXPECT_EQ(*kept, (KeptUpdatePackage{apps / kPartName, "2.8.0", kAppImage, PackageKind::AppImage}));
  EXPECT_EQ(testing::read_file_bytes(apps / kPartName), package);
  // The user's existing AppImage is left untouched at this stage.
  EXPECT_EQ(testing::read_file_bytes(apps / "Vantrel.AppImage"), "old");
  EXPECT_THAT(update_files_in(rig.app_data), IsEmpty());
}

TEST(AppUpdateDownloadTest, AnUnusableInstallLocationIsAWriteError) {
  // The candidate is put straight into update_check instead of coming from a check.
  const UpdateCandidate appimage_candidate{"2.8.0", kAppImage, "https://127.0.0.1:9/x", std::string(64, 'a'),
                                           PackageKind::AppImage};
  {
    AppUpdateRig rig;
    rig.update_check.put(appimage_candidate);
    // With no AppImage path set, and then with a bare name that has no folder, the folder cannot
    // be found.
    EXPECT_EQ(rig.start().error(), update_error_write("无法定位 AppImage 所在目录"));
    rig.host.appimage = "Vantrel.AppImage";
    EXPECT_EQ(rig.start().error(), update_error_write("无法定位 AppImage 所在目录"));
  }
  {
    AppUpdateRig rig;
    rig.update_check.put(appimage_candidate);
    // The folder does not exist, so the install location is reported as not writable.
    rig.host.appimage = (rig.dir / "gone" / "Vantrel.AppImage").string();
    const auto refused = rig.start();
    EXPECT_EQ(refused.error().kind, "write");
    EXPECT_THAT(refused.error().message, ::testing::StartsWith("当前安装位置不可写："));
  }
  {
    AppUpdateRig rig;
    rig.update_check.put(UpdateCandidate{"2.8.0", kDeb, "https://127.0.0.1:9/x", std::string(64, 'a'), PackageKind::Deb});
    // A failing app data lookup has its message passed through unchanged as a write error, and no
    // download is registered.
    rig.host.app_data_dir = []() -> std::expected<std::filesystem::path, std::string> {
      return std::unexpected(std::string("unknown path"));
    };
    EXPECT_EQ(rig.start().error(), update_error_write("unknown path"));
    EXPECT_EQ(rig.update_download.copy(), nullptr);
  }
}

TEST(AppUpdateDownloadTest, ANewDownloadFirstDropsTheKeptPackage) {
  CheckedRig rig;
  const auto old_file = rig.app_data / "Vantrel_2.7.5_linux_amd64.deb";
  testing::write_file_bytes(old_file, "older");
  // A package kept from an earlier update is seeded here.
  rig.downloaded_update.put(KeptUpdatePackage{old_file, "2.7.5", "Vantrel_2.7.5_linux_amd64.deb", PackageKind::Deb});
  rig.server.status(rig.package_path(kTag, kDeb), 404);
  // Even though the new download fails with 404, the old package file and its record are already
  // gone.
  EXPECT_EQ(rig.start().error().kind, "download");
  EXPECT_FALSE(std::filesystem::exists(old_file));
  EXPECT_EQ(rig.downloaded_update.copy(), std::nullopt);
}

// The package's folder may be one others can write to (the AppImage's, the program's): a link planted
// under the download's name is replaced, never written through.
TEST(AppUpdateDownloadTest, ALinkPlantedUnderThePackagesNameIsNeverWrittenThrough) {
  CheckedRig rig;
  const auto victim = rig.dir / "victim";
  testing::write_file_bytes(victim, "keep me");
  // A symlink at kPartName points at a file outside the folder.
  std::filesystem::create_symlink(victim, rig.app_data / kPartName);
  const auto outcome = rig.start();
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
  // The link's target keeps its content; the package bytes end up only in kKeptDeb, and the link
  // itself does not survive.
  EXPECT_EQ(testing::read_file_bytes(victim), "keep me");
  EXPECT_EQ(testing::read_file_bytes(rig.app_data / kKeptDeb), rig.package);
  EXPECT_THAT(update_files_in(rig.app_data), ElementsAre(kKeptDeb));
}

}  // namespace
}  // namespace vantrel::self_update
