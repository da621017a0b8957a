/*
 * Tests parse_release, deserialize_release, the best-fit fallback target and the endpoint helpers.
 * parse_release strips every leading "v" from tag_name and looks for the asset named after the
 * platform kind. It builds the archive URL from the official base, with version and name
 * percent-encoded as single path segments, and ignores any URL given in the feed.
 * deserialize_release reads the typed Release and fails with the reader's description text.
 */
#include "download/release_feed.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "download/runtime_target.hpp"

namespace vantrel::download {
namespace {

// Default endpoints are the official hosts, as the URLs checked at 596 to 605 show.
const OfficialEndpoints kOfficial;
// The platform kind whose tag and extension give names like scrcpy-linux-x86_64-v5.tar.gz.
const auto kLinux = runtime::platform_asset_kind_for("linux", "x86_64");
const char* const kBase = "https://github.com/Genymobile/scrcpy/releases/download";

std::expected<DownloadTarget, std::string> parse(std::string_view body) {
  return parse_release(body, kOfficial, kLinux);
}

// Expected target with URL base/v{version}/{asset}; the remaining fields stay default.
DownloadTarget target(std::string version, std::string asset) {
  DownloadTarget made;
  made.version = std::move(version);
  made.asset = std::move(asset);
  made.url = fmt::format("{}/v{}/{}", kBase, made.version, made.asset);
  return made;
}

TEST(ParseReleaseTest, FindsThePlatformsArchive) {
  const struct {
    std::string body;
    DownloadTarget expected;
  } cases[] = {
      {R"({"tag_name":"v3.3.1","assets":[{"name":"scrcpy-win64-v3.3.1.zip"},
          {"name":"scrcpy-linux-x86_64-v3.3.1.tar.gz"}]})",
       target("3.3.1", "scrcpy-linux-x86_64-v3.3.1.tar.gz")},
      // Every leading "v" goes; the version in the name is not compared.
      {R"({"tag_name":"vv4.0","assets":[{"name":"scrcpy-linux-x86_64-v9.tar.gz"}]})",
       target("4.0", "scrcpy-linux-x86_64-v9.tar.gz")},
      // Entries that are not objects, or whose name is not a text or holds a separator, do not count.
      {R"({"tag_name":"v5","assets":[1,{"name":5},{"name":"scrcpy-linux-x86_64-v5/x.tar.gz"},
          {"name":"scrcpy-linux-x86_64-v5\\x.tar.gz"},{"name":"scrcpy-linux-x86_64-v5.tar.gz"}]})",
       target("5", "scrcpy-linux-x86_64-v5.tar.gz")},
      // A leading blank stays part of the version.
      {R"({"tag_name":" v5","assets":[{"name":"scrcpy-linux-x86_64-v5.tar.gz"}]})",
       [] {
         // " v5" starts with a blank, so no "v" is stripped; the blank is encoded as %20 after the
         // added "v" prefix.
         auto made = target("x", "scrcpy-linux-x86_64-v5.tar.gz");
         made.version = " v5";
         made.url = fmt::format("{}/v%20v5/scrcpy-linux-x86_64-v5.tar.gz", kBase);
         return made;
       }()},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.body), c.expected) << c.body;
}

TEST(ParseReleaseTest, TheArchiveUrlIsAlwaysBuiltFromTheOfficialBase) {
  // A feed served by a mirror may name any host; it is never used.
  const auto parsed = parse(R"({"tag_name":"v5.1","assets":[{"name":"scrcpy-linux-x86_64-v5.1.tar.gz",
      "browser_download_url":"https://evil.example/scrcpy-linux-x86_64-v5.1.tar.gz"}]})");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->url, fmt::format("{}/v5.1/scrcpy-linux-x86_64-v5.1.tar.gz", kBase));

  // A version or name from the feed stays one path segment, so it cannot lead elsewhere on the host.
  const auto steered = parse(R"({"tag_name":"v1/../../../../evil/repo/releases/download/v1",
      "assets":[{"name":"scrcpy-linux-x86_64-v1?.tar.gz"}]})");
  ASSERT_TRUE(steered.has_value());
  // Each slash becomes %2F and the question mark %3F, so both values stay inside their own path
  // segment under the base.
  EXPECT_EQ(steered->url, fmt::format("{}/v1%2F..%2F..%2F..%2F..%2Fevil%2Frepo%2Freleases%2Fdownload%2Fv1/"
                                      "scrcpy-linux-x86_64-v1%3F.tar.gz",
                                      kBase));

  // With loopback endpoints the same repository path follows the given host instead of the
  // official one.
  const OfficialEndpoints loopback{"https://127.0.0.1:8443", "https://127.0.0.1:8443"};
  const auto local = parse_release(R"({"tag_name":"v5.1","assets":[{"name":"scrcpy-linux-x86_64-v5.1.tar.gz"}]})",
                                   loopback, kLinux);
  ASSERT_TRUE(local.has_value());
  EXPECT_EQ(local->url,
            "https://127.0.0.1:8443/Genymobile/scrcpy/releases/download/v5.1/scrcpy-linux-x86_64-v5.1.tar.gz");
}

TEST(ParseReleaseTest, RefusesWithTheUsersTexts) {
  // An empty array, an object instead of an array, or no assets field all give the no-asset text;
  // a non-string or absent tag, or a top-level array, gives the missing-version text; "vvv"
  // becomes empty once stripped.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"tag_name":"v5","assets":[]})",
       "官方发布 v5 中没有本平台的发布包（应为 scrcpy-linux-x86_64-v5.tar.gz），未开始下载。"},
      {R"({"tag_name":"v5","assets":{"name":"scrcpy-linux-x86_64-v5.tar.gz"}})",
       "官方发布 v5 中没有本平台的发布包（应为 scrcpy-linux-x86_64-v5.tar.gz），未开始下载。"},
      {R"({"tag_name":"v5"})", "官方发布 v5 中没有本平台的发布包（应为 scrcpy-linux-x86_64-v5.tar.gz），未开始下载。"},
      {R"({"tag_name":5})", "发布信息中缺少版本号"},
      {R"({"name":"v5"})", "发布信息中缺少版本号"},
      {R"(["v5"])", "发布信息中缺少版本号"},
      {R"({"tag_name":"vvv"})", "发布信息中的版本号为空"},
  };
  for (const auto& [body, text] : cases) EXPECT_EQ(parse(body), std::unexpected(text)) << body;
}

TEST(ParseReleaseTest, RefusesFeedsThatAreNotOneJsonValue) {
  const std::string cases[] = {
      "<html>rate limited</html>",
      R"({"tag_name":"v5","assets":[)",                            // truncated
      R"({"tag_name":"v5"} {"tag_name":"v6"})",                    // something after the value
      R"({"tag_name":"v5","tag_name":"v6","assets":[]})",          // a member twice
      R"({"tag_name":"v5","assets":[{"name":"a","name":"b"}]})",  // twice in a nested object
      "{\"tag_name\":\"v5\xff\"}",                                 // not UTF-8
      "",
  };
  for (const auto& body : cases) {
    const auto parsed = parse(body);
    ASSERT_FALSE(parsed.has_value()) << body;
    // Invalid JSON, a duplicate member at any depth, invalid UTF-8 and an empty body all fail with
    // the parse-failure prefix.
    EXPECT_TRUE(parsed.error().starts_with("发布信息解析失败：")) << parsed.error();
  }
  // The reader's description follows the prefix word for word.
  EXPECT_EQ(parse(R"({"tag_name":"v5","tag_name":"v6"})"), std::unexpected("发布信息解析失败：duplicate field `tag_name`"));
}

TEST(ParseReleaseTest, AnUnsupportedPlatformGivesItsText) {
  const auto other = runtime::platform_asset_kind_for("plan9", "mips");
  // The assets are empty, so the platform refusal comes before the search for an asset.
  EXPECT_EQ(parse_release(R"({"tag_name":"v5","assets":[]})", kOfficial, other),
            std::unexpected("当前平台暂不受支持：plan9/mips"));
}

TEST(DeserializeReleaseTest, ReadsTheTypedRecords) {
  // tag_name is kept with its blanks, unknown fields and size are ignored, and a null digest reads
  // as nullopt.
  const auto release = deserialize_release(R"({"tag_name":" v2.8.0 ","draft":false,"prerelease":true,"extra":[1],
      "assets":[{"name":"Vantrel_2.8.0_amd64.deb","browser_download_url":"https://x/y","digest":"sha256:ab",
      "size":5},{"name":"Vantrel_2.8.0_x86_64.AppImage","digest":null}]})");
  ASSERT_TRUE(release.has_value()) << release.error();
  EXPECT_EQ(*release, (Release{" v2.8.0 ",
                               {{"Vantrel_2.8.0_amd64.deb", "https://x/y", "sha256:ab"},
                                {"Vantrel_2.8.0_x86_64.AppImage", std::nullopt, std::nullopt}},
                               false,
                               true}));
  // Absent assets, draft and prerelease default to empty and false.
  EXPECT_EQ(deserialize_release(R"({"tag_name":"v1"})"), (Release{"v1", {}, false, false}));
}

TEST(DeserializeReleaseTest, FailsWithTheReadersDescription) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"assets":[]})", "missing field `tag_name`"},
      {R"({"tag_name":1})", "invalid type: integer `1`, expected a string"},
      {R"({"tag_name":"v1","assets":[{"digest":"x"}]})", "missing field `name`"},
      {R"({"tag_name":"v1","assets":[true]})", "invalid type: boolean `true`, expected struct ReleaseAsset"},
      {R"({"tag_name":"v1","assets":null})", "invalid type: null, expected a sequence"},
      {R"({"tag_name":"v1","draft":"no"})", "invalid type: string \"no\", expected a boolean"},
      {R"({"tag_name":"v1","assets":[{"name":"a","digest":5}]})", "invalid type: integer `5`, expected a string"},
      {R"([1])", "invalid type: sequence, expected struct Release"},
      {R"({"tag_name":"v1","draft":true,"draft":false})", "duplicate field `draft`"},
  };
  for (const auto& [body, description] : cases) {
    EXPECT_EQ(deserialize_release(body), std::unexpected(description)) << body;
  }
  const auto trailing = deserialize_release(R"({"tag_name":"v1"}x)");
  ASSERT_FALSE(trailing.has_value());
  // Only part of the trailing-input description is checked.
  EXPECT_NE(trailing.error().find("expected end of input"), std::string::npos) << trailing.error();
}

TEST(RuntimeTargetTest, BestFitAndItsFallback) {
  const auto best = runtime_asset_url(kOfficial, kLinux);
  // The best fit for this kind is 5.0.1, with the usual archive name and official URL.
  EXPECT_EQ(best, target("5.0.1", "scrcpy-linux-x86_64-v5.0.1.tar.gz"));
  auto fallback = best_fit_fallback_target("全部下载通道均失败（…）。", kOfficial, kLinux);
  ASSERT_TRUE(fallback.has_value());
  // The note wraps the given failure text and names the best-fit version; no channel is preferred.
  EXPECT_EQ(fallback->fallback_note, "无法查询官方最新版本（全部下载通道均失败（…）。），本次改为下载最佳适配版本 v5.0.1。");
  EXPECT_EQ(fallback->preferred_channel, std::nullopt);
  const auto other = runtime::platform_asset_kind_for("plan9", "mips");
  EXPECT_EQ(best_fit_fallback_target("x", kOfficial, other), std::unexpected("当前平台暂不受支持：plan9/mips"));
}

TEST(ReleaseEndpointsTest, OnlyTheDirectLinkToAnOfficialHostOverTlsIsTrusted) {
  const OfficialEndpoints official;
  // True only for the direct link (second argument true), over https, to an exact official host; a
  // longer host, a login part or the host inside a mirror path all fail.
  EXPECT_TRUE(is_official_tls_source(official, true, "https://github.com/Genymobile/scrcpy/releases/download/v1/x"));
  EXPECT_TRUE(is_official_tls_source(official, true, "https://api.github.com/repos/pelvar/Vantrel/releases/latest"));
  EXPECT_FALSE(is_official_tls_source(official, false, "https://github.com/Genymobile/scrcpy/releases/download/v1/x"));
  EXPECT_FALSE(is_official_tls_source(official, true, "http://github.com/Genymobile/scrcpy/releases/download/v1/x"));
  EXPECT_FALSE(is_official_tls_source(official, true, "https://github.com.evil.example/x"));
  EXPECT_FALSE(is_official_tls_source(official, true, "https://github.com@evil.example/x"));
  EXPECT_FALSE(is_official_tls_source(official, true, "https://m.example/https://github.com/x"));
  EXPECT_EQ(scrcpy_latest_release_feed(official), "https://api.github.com/repos/Genymobile/scrcpy/releases/latest");
  EXPECT_EQ(app_latest_release_feed(official), "https://api.github.com/repos/pelvar/Vantrel/releases/latest");
  EXPECT_EQ(app_download_base(official), "https://github.com/pelvar/Vantrel/releases/download");
}

}  // namespace
}  // namespace vantrel::download
