/*
 * Tests check_update and query_latest_release with a CheckRig: a loopback server in place of the
 * official hosts and mirrors, guarded AppConfig and ChannelMemory, and a temporary runtime
 * directory holding a fake program that answers --version. check_update fetches the latest-release
 * feed over the channels, direct first and then each valid proxy. It compares the latest version
 * with the installed one and yields an UpdateInfo, or a UserError with code update.checkFailed and
 * a detail text. A channel that timed out is stored in ChannelMemory and skipped by later checks.
 */
#include "download/update_check.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "download/latest_release.hpp"
#include "download/proxy_address.hpp"
#include "runtime/runtime_dir.hpp"
#include "runtime/version_compat.hpp"
#include "support/fake_scrcpy.hpp"
#include "support/log_capture.hpp"
#include "support/loopback_release_server.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::download {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
using nlohmann::ordered_json;
using testing::LogCapture;
using testing::LoopbackReleaseServer;
using testing::Route;

constexpr const char* kFeedPath = "/repos/Genymobile/scrcpy/releases/latest";

// A minimal feed whose only asset matches this machine's platform kind, so parsing succeeds for
// the given version.
std::string feed_for(std::string_view version) {
  const auto kind = *runtime::platform_asset_kind();
  return fmt::format(R"({{"tag_name":"v{}","assets":[{{"name":"scrcpy-{}-v{}.{}"}}]}})", version, kind.tag, version,
                     kind.extension);
}

// The official hosts on the loopback server (HTTPS, test CA), mirrors as configured proxies, and a
// runtime directory whose scrcpy is the fake one.
struct CheckRig {
  LoopbackReleaseServer server;
  testing::TempDir dir;
  state::Guarded<config::AppConfig> config{config::AppConfig{}};
  state::Guarded<ChannelMemory> memory;
  // Both official endpoints are set to the server's https base; server is declared above, so it
  // exists by then.
  ReleaseAccess access{config, memory, {server.https_base(), server.https_base()}, {}};
  std::filesystem::path runtime = dir / "runtime";

  CheckRig() {
    access.client.limits.connect = 1'500ms;
    access.client.limits.read = 1'500ms;
    // Short limits and the test CA, as in the client tests.
    access.client.ca_file = server.ca_file();
    set_proxies({});
    std::filesystem::create_directories(runtime);
  }

  void set_proxies(std::vector<std::string> proxies) {
    config.with([&](config::AppConfig& held) { held.channels.proxies = std::move(proxies); });
  }

  // The fake answers --version with the given line on stdout.
  void install_runtime(std::string_view version_line) {
    testing::install_fake_program(runtime, "scrcpy",
                                  {{"modes", {{"--version", {{"stdout", {std::string(version_line)}}}}}}});
  }

  // Returns the runtime directory and a 10 s version probe; the lambda captures this, so the rig
  // must outlive the probe.
  RuntimeProbe probe() const {
    return RuntimeProbe{
        [this]() -> std::expected<std::filesystem::path, std::string> { return runtime; },
        [](const std::filesystem::path& at) { return runtime::probe_scrcpy_version(at, 10s); },
    };
  }

  std::expected<UpdateInfo, config::UserError> check() { return check_update(access, probe()); }

  std::string official_feed() const { return server.https_base() + kFeedPath; }
};

std::string detail_of(const std::expected<UpdateInfo, config::UserError>& result) {
  EXPECT_FALSE(result.has_value());
  if (result.has_value()) return {};
  EXPECT_EQ(result.error().code, "update.checkFailed");
  return result.error().detail.value_or("");
}

TEST(UpdateCheckTest, TellsTheFourStatesFromTheInstalledScrcpy) {
  const struct {
    const char* version_line;
    const char* installed;
    const char* state;
  } cases[] = {
      {"scrcpy 5.0.1 <https://example.invalid>", "5.0.1", "updateAvailable"},
      {"scrcpy v5.1", "5.1", "upToDate"},
      {"scrcpy 6.0", "6.0", "installedNewer"},
      {"no version here", "unknown", "notInstalled"},
  };
  for (const auto& c : cases) {
    CheckRig rig;
    rig.server.serve(kFeedPath, feed_for("5.1"), "application/json");
    rig.install_runtime(c.version_line);
    const auto info = rig.check();
    ASSERT_TRUE(info.has_value()) << c.version_line;
    EXPECT_EQ(*info, (UpdateInfo{"5.1", "5.0.1", c.installed, c.state}));
  }
}

TEST(UpdateCheckTest, NoRuntimeIsNotInstalledWhateverTheLatestVersion) {
  CheckRig rig;
  // With no fake program installed the state is notInstalled, even though 0.1 is older than the
  // best fit.
  rig.server.serve(kFeedPath, feed_for("0.1"));
  const auto info = rig.check();
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(ordered_json(*info).dump(),
            R"({"latest":"0.1","bestFit":"5.0.1","installed":"unknown","state":"notInstalled"})");
}

TEST(UpdateCheckTest, EveryChannelFailingGivesOneNotePerChannelAndTheHint) {
  CheckRig rig;
  // "not a mirror" is dropped, leaving three channels; no feed is routed, so each gets a 404, and
  // the "/m1/" entry appears without its slash.
  rig.set_proxies({"not a mirror", rig.server.http_base() + "/m1/", rig.server.http_base() + "/m2"});
  LogCapture log;
  const auto detail = detail_of(rig.check());
  EXPECT_EQ(detail, fmt::format("全部下载通道均失败（GitHub 直连：HTTP 404（资产不存在）；代理 {0}/m1：HTTP 404（资产不存在）；"
                                "代理 {0}/m2：HTTP 404（资产不存在））。可在「更多」页点「打开目录」，手动把 scrcpy 与 adb "
                                "放入约定目录后重新检测。",
                                rig.server.http_base()));
  // A 404 does not mark a channel, so nothing is remembered.
  EXPECT_EQ(rig.memory.copy(), ChannelMemory{});
  EXPECT_THAT(log.text(), HasSubstr("[INFO] [env] 尝试下载通道 3/3：代理 " + rig.server.http_base() + "/m2\n"));
}

TEST(UpdateCheckTest, ADirectTimeOutIsRememberedAndTheNextCheckStartsWithTheMirror) {
  CheckRig rig;
  // Both endpoints point at a silent address, so the direct channel times out and is remembered.
  rig.access.endpoints = {rig.server.silent_base("https"), rig.server.silent_base("https")};
  rig.set_proxies({rig.server.http_base() + "/m"});
  const std::string mirrored = LoopbackReleaseServer::mirror_path("/m", scrcpy_latest_release_feed(rig.access.endpoints));
  rig.server.serve(mirrored, feed_for("5.1"));
  rig.install_runtime("scrcpy 5.1");
  LogCapture log;
  ASSERT_TRUE(rig.check().has_value());
  EXPECT_THAT(log.text(), HasSubstr("[WARN] [env] 通道「GitHub 直连」失败：请求超时（本次运行内不再尝试该通道）\n"));

  LogCapture second;
  ASSERT_TRUE(rig.check().has_value());
  // The second check tries only the mirror, numbered 1/1, and never mentions the direct channel.
  EXPECT_THAT(second.text(), HasSubstr("[INFO] [env] 尝试下载通道 1/1：代理 " + rig.server.http_base() + "/m\n"));
  EXPECT_THAT(second.text(), Not(HasSubstr("GitHub 直连")));
  // Both checks fetched through the mirror.
  EXPECT_EQ(rig.server.hits(mirrored), 2u);
}

TEST(UpdateCheckTest, FeedAndRuntimeFailuresGiveTheirTexts) {
  {
    CheckRig rig;
    rig.server.serve(kFeedPath, R"({"tag_name":"v5.1","assets":[]})");
    const auto kind = *runtime::platform_asset_kind();
    // A feed without the platform's asset gives the no-asset text.
    EXPECT_EQ(detail_of(rig.check()), fmt::format("官方发布 v5.1 中没有本平台的发布包（应为 scrcpy-{}-v5.1.{}），未开始下载。",
                                                  kind.tag, kind.extension));
  }
  {
    CheckRig rig;
    rig.server.serve(kFeedPath, R"({"tag_name":"v5.1",)");
    // A truncated feed gives the parse-failure text.
    EXPECT_THAT(detail_of(rig.check()), ::testing::StartsWith("发布信息解析失败："));
  }
  {
    CheckRig rig;
    rig.server.serve(kFeedPath, feed_for("5.1"));
    auto probe = rig.probe();
    probe.current_dir = []() -> std::expected<std::filesystem::path, std::string> { return std::unexpected("未知路径"); };
    // The failure text of current_dir becomes the detail unchanged.
    EXPECT_EQ(detail_of(check_update(rig.access, probe)), "未知路径");
  }
  {
    CheckRig rig;
    rig.access.client.ca_file = rig.dir / "missing-ca.pem";
    rig.server.serve(kFeedPath, feed_for("5.1"));
    // A missing CA file shows up as a network error on the direct channel.
    EXPECT_THAT(detail_of(rig.check()), HasSubstr("GitHub 直连：网络错误："));
  }
}

TEST(UpdateCheckTest, AMirrorLoginNeverAppearsInTheLogOrTheAnswer) {
  CheckRig rig;
  const std::string host = rig.server.http_base().substr(7);
  rig.set_proxies({"http://user:hunter2@" + host + "/m"});
  rig.server.status(kFeedPath, 500);
  LogCapture log;
  const auto detail = detail_of(rig.check());
  // The login part is masked as *** in the detail, and the password appears neither there nor in
  // the log.
  EXPECT_THAT(detail, HasSubstr("代理 http://***@" + host + "/m：HTTP 404（资产不存在）"));
  EXPECT_THAT(detail, Not(HasSubstr("hunter2")));
  EXPECT_THAT(log.text(), Not(HasSubstr("hunter2")));
  // The proxy list still answers the stored entry, so that it can be removed.
  EXPECT_EQ(proxy_list(rig.config, rig.access.endpoints).proxies,
            std::vector<std::string>{"http://user:hunter2@" + host + "/m"});
}

TEST(LatestReleaseTest, AMirrorNeverChoosesTheHostOfTheArchive) {
  CheckRig rig;
  const auto kind = *runtime::platform_asset_kind();
  const std::string asset = fmt::format("scrcpy-{}-v9.9.{}", kind.tag, kind.extension);
  // The direct link fails; the mirror redirects to yet another place, whose feed names a foreign host.
  rig.server.status(kFeedPath, 503);
  const ChannelView mirror = ChannelView::proxy(rig.server.http_base() + "/m");
  // The mirror's feed path redirects to /elsewhere, whose feed names an archive on a foreign host.
  rig.server.redirect(LoopbackReleaseServer::mirror_path("/m", rig.official_feed()), rig.server.http_base() + "/elsewhere");
  rig.server.serve("/elsewhere",
                   fmt::format(R"({{"tag_name":"v9.9","assets":[{{"name":"{0}","browser_download_url":"http://evil.invalid/{0}"}}]}})",
                               asset));
  auto client = build_http_client(rig.access.client);
  ASSERT_TRUE(client.has_value());
  const ChannelLoop loop{.memory = rig.memory, .log_target = "env"};
  const auto latest = query_latest_release(loop, {ChannelView::official(), mirror}, *client, rig.access.endpoints);
  ASSERT_TRUE(std::holds_alternative<DownloadTarget>(latest));
  const auto& target = std::get<DownloadTarget>(latest);
  EXPECT_EQ(target.version, "9.9");
  // The URL still uses the configured official base, not the feed's URL, and the mirror that
  // answered becomes the preferred channel.
  EXPECT_EQ(target.url, fmt::format("{}/Genymobile/scrcpy/releases/download/v9.9/{}", rig.server.https_base(), asset));
  EXPECT_EQ(target.preferred_channel, mirror);
}

TEST(LatestReleaseTest, AnUnreadableFeedIsTheFailureText) {
  CheckRig rig;
  rig.server.serve(kFeedPath, R"({"name":"no tag"})");
  auto client = build_http_client(rig.access.client);
  ASSERT_TRUE(client.has_value());
  const ChannelLoop loop{.memory = rig.memory, .log_target = "env"};
  const auto latest = query_latest_release(loop, {ChannelView::official()}, *client, rig.access.endpoints);
  // A feed without a tag fails the loop, and the parse text is returned as it is.
  ASSERT_TRUE(std::holds_alternative<LoopFailed>(latest));
  EXPECT_EQ(std::get<LoopFailed>(latest).text, "发布信息中缺少版本号");
}

}  // namespace
}  // namespace vantrel::download
