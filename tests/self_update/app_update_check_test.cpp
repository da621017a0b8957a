/*
 * Exercises the update check against a local server set up by AppUpdateRig. rig.serve_feed places
 * a release feed built by app_feed at the official path. rig.check() fetches it, picks an asset
 * for this system and returns an AppUpdateCheck, or an AppUpdateError with a kind and a message. A
 * successful check stores its candidate in rig.update_check and reconciles rig.downloaded_update
 * with the latest version, while a failed check changes neither. Channel failures are recorded in
 * rig.memory, and the feed is read only from the official host over TLS.
 */
#include "self_update/app_update_check.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/app_update_rig.hpp"
#include "support/file_contents.hpp"
#include "support/log_capture.hpp"

namespace vantrel::self_update {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::app_feed;
using testing::AppUpdateRig;
using testing::FeedAsset;
using testing::LogCapture;

// A well-formed digest is the "sha256:" prefix followed by 64 hex characters.
const std::string kDigest = "sha256:" + std::string(64, 'b');
constexpr const char* kDeb = "Vantrel_2.8.0_linux_amd64.deb";

TEST(AppUpdateCheckTest, EachFeedFaultGivesItsKindAndText) {
  const struct {
    std::string feed;
    AppUpdateError error;
  } cases[] = {
      {app_feed("v2.8.0", {{kDeb, "sha256:" + std::string(63, 'b')}}),
       update_error_no_asset("更新包缺少可用的 SHA-256 校验值，暂不能自动更新")},
      {app_feed("v2.8.0", {{kDeb, "sha256:" + std::string(63, 'b') + "x"}}),
       update_error_no_asset("更新包缺少可用的 SHA-256 校验值，暂不能自动更新")},
      {app_feed("v2.8.0", {{kDeb}}), update_error_no_asset("更新包缺少可用的 SHA-256 校验值，暂不能自动更新")},
      {app_feed("v2.8.0", {{kDeb, kDigest}}, true), update_error_no_asset("最新发行不是正式版本")},
      {app_feed("v2.8.0", {{kDeb, kDigest}}, false, true), update_error_no_asset("最新发行不是正式版本")},
      {app_feed("v2.8.0", {{"Vantrel_2.8.0_linux_arm64.deb", kDigest}}),
       update_error_no_asset("发行 v2.8.0 中没有当前系统与架构可用的更新包")},
      {app_feed("v", {{kDeb, kDigest}}), update_error_check("发布信息中的版本号为空")},
      {app_feed("v2.8.0-rc1", {{"Vantrel_2.8.0-rc1_linux_amd64.deb", kDigest}}),
       update_error_check("无法比较当前版本与最新版本")},
  };
  for (const auto& c : cases) {
    AppUpdateRig rig;
    rig.serve_feed(c.feed);
    const auto checked = rig.check();
    ASSERT_FALSE(checked.has_value()) << c.feed;
    EXPECT_EQ(checked.error(), c.error) << c.feed;
    // A rejected feed never leaves a candidate behind.
    EXPECT_EQ(rig.update_check.copy(), std::nullopt);
  }
}

TEST(AppUpdateCheckTest, AnUnreadableFeedIsACheckError) {
  // The bodies are truncated JSON, a feed without a tag, a duplicated key and trailing text. Each
  // one fails parsing.
  for (const char* body : {R"({"tag_name":"v2.8.0",)", R"({"assets":[]})", R"({"tag_name":"v1","tag_name":"v2"})",
                           R"({"tag_name":"v2.8.0"} trailing)"}) {
    AppUpdateRig rig;
    rig.serve_feed(body);
    const auto checked = rig.check();
    ASSERT_FALSE(checked.has_value()) << body;
    EXPECT_EQ(checked.error().kind, "check");
    EXPECT_THAT(checked.error().message, ::testing::StartsWith("发布信息解析失败：")) << body;
  }
}

TEST(AppUpdateCheckTest, TellsTheStatesAndKeepsTheCandidateOfEverySuccessfulCheck) {
  const struct {
    const char* version;
    const char* state;
  } cases[] = {{"2.8.0", "updateAvailable"}, {"2.7.0", "upToDate"}, {"2.6.1", "installedNewer"}};
  for (const auto& c : cases) {
    AppUpdateRig rig;
    LogCapture log;
    const std::string asset = fmt::format("Vantrel_{}_linux_amd64.deb", c.version);
    rig.serve_feed(app_feed(fmt::format("v{}", c.version), {{asset, kDigest}}));
    const auto checked = rig.check();
    ASSERT_TRUE(checked.has_value()) << c.version;
    EXPECT_EQ(*checked, (AppUpdateCheck{"2.7.0", c.version, c.state}));
    const auto candidate = rig.update_check.copy();
    ASSERT_TRUE(candidate.has_value());
    EXPECT_EQ(candidate->version, c.version);
    // The stored digest is only the hex part, without the "sha256:" prefix.
    EXPECT_EQ(candidate->sha256, std::string(64, 'b'));
    EXPECT_EQ(candidate->download_url, rig.package_url(fmt::format("v{}", c.version), asset));
    EXPECT_THAT(log.text(), HasSubstr(fmt::format("[INFO] [app-update] 检查更新完成：当前 2.7.0，线上 {}（{}），结果 {}\n",
                                                  c.version, asset, c.state)));
  }
}

TEST(AppUpdateCheckTest, AnAppImageUserGetsTheAppImagePackage) {
  AppUpdateRig rig;
  const auto appimage = rig.dir / "Vantrel.AppImage";
  testing::write_file_bytes(appimage, "old");
  rig.host.appimage = appimage.string();
  // Because a user AppImage exists, the AppImage asset wins even though the deb is listed first,
  // and it is found under its plain x86_64 name.
  rig.serve_feed(app_feed("v2.8.0", {{kDeb, kDigest}, {"Vantrel_2.8.0_x86_64.AppImage", kDigest}}));
  ASSERT_TRUE(rig.check().has_value());
  EXPECT_EQ(rig.update_check.copy()->asset_name, "Vantrel_2.8.0_x86_64.AppImage");
  EXPECT_EQ(rig.update_check.copy()->package_kind, PackageKind::AppImage);
}

TEST(AppUpdateCheckTest, AKeptPackageOfTheLatestVersionMakesItReadyAndAnyOtherIsDropped) {
  AppUpdateRig rig;
  rig.serve_feed(app_feed("v2.8.0", {{kDeb, kDigest}}));
  const auto kept_file = rig.app_data / kDeb;
  testing::write_file_bytes(kept_file, "package");
  const KeptUpdatePackage kept{kept_file, "2.8.0", kDeb, PackageKind::Deb};

  rig.downloaded_update.put(kept);
  // A kept package matching the feed's version gives "ready" and stays recorded.
  ASSERT_EQ(rig.check()->state, "ready");
  EXPECT_EQ(rig.downloaded_update.copy(), kept);

  // The file went away meanwhile: the record goes too.
  std::filesystem::remove(kept_file);
  // Once its file is gone, the record is dropped and the state falls back to updateAvailable.
  ASSERT_EQ(rig.check()->state, "updateAvailable");
  EXPECT_EQ(rig.downloaded_update.copy(), std::nullopt);

  // Another version is dropped with its file.
  testing::write_file_bytes(kept_file, "package");
  rig.downloaded_update.put(KeptUpdatePackage{kept_file, "2.7.5", kDeb, PackageKind::Deb});
  // A kept package of another version is dropped, and its file is deleted.
  ASSERT_EQ(rig.check()->state, "updateAvailable");
  EXPECT_EQ(rig.downloaded_update.copy(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(kept_file));
}

TEST(AppUpdateCheckTest, AnUnreachableOfficialHostFailsTheCheckAndIsRemembered) {
  AppUpdateRig rig;
  // Both endpoints are bases that never answer, so the official channel times out.
  rig.access.endpoints = {rig.server.silent_base("https"), rig.server.silent_base("https")};
  LogCapture log;
  const auto checked = rig.check();
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error(), update_error_check("更新检查失败（GitHub 直连：请求超时）"));
  EXPECT_THAT(log.text(), HasSubstr("[INFO] [app-update] 检查更新：尝试通道 GitHub 直连\n"));
  EXPECT_THAT(log.text(),
              HasSubstr("[WARN] [app-update] 更新检查通道「GitHub 直连」失败：请求超时（本次运行内不再尝试该通道）\n"));
  // The failure is remembered as the official channel.
  EXPECT_EQ(rig.memory.copy().failed, std::vector<download::ChannelView>{download::ChannelView::official()});

  // Remembered as failed, the official host is still the only place the next check reads.
  rig.access.endpoints = {rig.server.https_base(), rig.server.https_base()};
  rig.serve_feed(app_feed("v2.8.0", {{kDeb, kDigest}}));
  EXPECT_TRUE(rig.check().has_value());
}

TEST(AppUpdateCheckTest, AFailedCheckLeavesTheCandidateAndTheKeptPackageAlone) {
  AppUpdateRig rig;
  rig.serve_feed(app_feed("v2.8.0", {{kDeb, kDigest}}));
  ASSERT_TRUE(rig.check().has_value());
  const auto candidate = rig.update_check.copy();
  const auto kept_file = rig.app_data / kDeb;
  testing::write_file_bytes(kept_file, "package");
  rig.downloaded_update.put(KeptUpdatePackage{kept_file, "2.8.0", kDeb, PackageKind::Deb});

  // An HTTP 500, and then a feed without a digest, both fail. Neither one touches the earlier
  // candidate, the kept record or its file.
  rig.server.status(testing::kAppFeedPath, 500);
  EXPECT_EQ(rig.check().error(), update_error_check("更新检查失败（GitHub 直连：HTTP 500）"));
  rig.serve_feed(app_feed("v2.9.0", {{"Vantrel_2.9.0_linux_amd64.deb"}}));
  EXPECT_EQ(rig.check().error().kind, "noAsset");
  EXPECT_EQ(rig.update_check.copy(), candidate);
  EXPECT_TRUE(rig.downloaded_update.copy().has_value());
  EXPECT_TRUE(std::filesystem::exists(kept_file));
}

// The feed carries the digest that decides which bytes may replace the program, so a mirror is never
// asked for it: neither when the official host fails nor when the official feed has no digest.
TEST(AppUpdateCheckTest, AMirrorNeverServesTheFeed) {
  {
    AppUpdateRig rig;
    rig.set_proxies({rig.server.http_base() + "/m"});
    const std::string mirrored = AppUpdateRig::mirrored("/m", rig.official_feed_url());
    rig.server.serve(mirrored, app_feed("v2.8.0", {{kDeb, kDigest}}));
    rig.server.status(testing::kAppFeedPath, 503);
    EXPECT_EQ(rig.check().error(), update_error_check("更新检查失败（GitHub 直连：HTTP 503）"));
    // The mirror holds a valid feed but is never requested.
    EXPECT_EQ(rig.server.hits(mirrored), 0u);
    EXPECT_EQ(rig.update_check.copy(), std::nullopt);
  }
  {
    AppUpdateRig rig;
    rig.set_proxies({rig.server.http_base() + "/m"});
    const std::string mirrored = AppUpdateRig::mirrored("/m", rig.official_feed_url());
    rig.server.serve(mirrored, app_feed("v2.8.0", {{kDeb, kDigest}}));
    rig.serve_feed(app_feed("v2.8.0", {{kDeb}}));
    EXPECT_EQ(rig.check().error(), update_error_no_asset("更新包缺少可用的 SHA-256 校验值，暂不能自动更新"));
    EXPECT_EQ(rig.server.hits(mirrored), 0u);
  }
}

TEST(AppUpdateCheckTest, AFeedHostWithoutTlsIsNeverRead) {
  AppUpdateRig rig;
  // Plain HTTP endpoints are refused before any request is made, as the zero hits on the feed path
  // show.
  rig.access.endpoints = {rig.server.http_base(), rig.server.http_base()};
  rig.serve_feed(app_feed("v2.8.0", {{kDeb, kDigest}}));
  EXPECT_EQ(rig.check().error(), update_error_check("更新检查失败（GitHub 直连：发布信息只从官方地址经 TLS 读取）"));
  EXPECT_EQ(rig.server.hits(testing::kAppFeedPath), 0u);
}

}  // namespace
}  // namespace vantrel::self_update
