/*
 * Tests how an update candidate is picked from a release: digest normalization, the order of
 * refusals, the ranking of asset names, download URLs built from the official site base, and
 * version comparison against the running version.
 */
#include "self_update/app_update_release.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "self_update/app_update_versions.hpp"

namespace vantrel::self_update {
namespace {

const download::OfficialEndpoints kEndpoints{"https://site.test", "https://api.test"};
const std::string kDigest(64, 'a');

download::Release release_of(std::string tag, std::vector<download::ReleaseAsset> assets) {
  // Both flags false gives a release that is neither draft nor prerelease; tests flip one
  // afterwards when needed.
  return download::Release{std::move(tag), std::move(assets), false, false};
}

// Defaults to a Debian package on x86_64 with fixed test endpoints.
std::expected<UpdateCandidate, AppUpdateError> pick(const download::Release& release,
                                                    PackageKind kind = PackageKind::Deb,
                                                    std::string_view architecture = "x86_64") {
  return pick_update_candidate(release, architecture, kind, kEndpoints);
}

// Accepted forms are 64 hex digits with or without "sha256:", with surrounding whitespace dropped
// and uppercase lowered. Anything else reads as absent.
TEST(AppUpdateReleaseTest, DigestFormsAreReadOrRefused) {
  const std::string hex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  std::string upper = hex;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const struct {
    std::string digest;
    std::optional<std::string> read;
  } cases[] = {
      {"sha256:" + hex, hex},
      {hex, hex},
      {"  sha256:" + upper + "\n", hex},
      {"sha256:" + hex.substr(1), std::nullopt},   // 63 digits
      {"sha256:" + hex + "0", std::nullopt},       // 65 digits
      {"sha256:" + hex.substr(1) + "g", std::nullopt},
      {"SHA256:" + hex, std::nullopt},             // the prefix is case-sensitive
      {"sha512:" + hex, std::nullopt},
      {"sha256:sha256:" + hex, std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_asset_digest(c.digest), c.read) << c.digest;

  // An asset with no digest at all is refused as noAsset, not downloaded unchecked.
  const auto missing = pick(release_of("v2.8.0", {{"Vantrel_2.8.0_linux_amd64.deb", {}, std::nullopt}}));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), update_error_no_asset("更新包缺少可用的 SHA-256 校验值，暂不能自动更新"));
}

TEST(AppUpdateReleaseTest, RefusalsComeInTheirOrder) {
  // A draft is refused before its version is even read.
  download::Release draft = release_of("", {});
  draft.draft = true;
  EXPECT_EQ(pick(draft).error(), update_error_no_asset("最新发行不是正式版本"));
  download::Release prerelease = release_of("v2.8.0", {{"Vantrel_2.8.0_linux_amd64.deb", {}, kDigest}});
  prerelease.prerelease = true;
  EXPECT_EQ(pick(prerelease).error(), update_error_no_asset("最新发行不是正式版本"));

  // Leading v's and surrounding whitespace are stripped, so "vvv" and "  v " count as empty
  // versions.
  for (const char* tag : {"", "v", "vvv", "  v ", "\t"}) {
    EXPECT_EQ(pick(release_of(tag, {})).error(), update_error_check("发布信息中的版本号为空")) << tag;
  }
  EXPECT_EQ(pick(release_of("v2.8.0", {{"Vantrel_2.8.0_linux_amd64.AppImage", {}, kDigest}})).error(),
            update_error_no_asset("发行 v2.8.0 中没有当前系统与架构可用的更新包"));
  EXPECT_EQ(pick(release_of("v2.8.0", {{"Vantrel_2.8.0_linux_amd64.deb", {}, kDigest}}), PackageKind::Deb, "riscv64")
                .error(),
            update_error_no_asset("发行 v2.8.0 中没有当前系统与架构可用的更新包"));
}

TEST(AppUpdateReleaseTest, TheBestNamedAssetWinsWhateverTheFeedOrder) {
  const struct {
    std::vector<std::string> offered;
    PackageKind kind;
    std::string chosen;
  } cases[] = {
      {{"Vantrel_2.8.0_amd64.deb", "Vantrel_2.8.0_linux_amd64.deb"}, PackageKind::Deb, "Vantrel_2.8.0_linux_amd64.deb"},
      {{"Vantrel_2.8.0_x86_64.deb", "Vantrel_2.8.0_amd64.deb"}, PackageKind::Deb, "Vantrel_2.8.0_amd64.deb"},
      {{"Vantrel2_2.8.0_linux_amd64.deb", "Vantrel_2.8.0_x86_64.deb"}, PackageKind::Deb, "Vantrel_2.8.0_x86_64.deb"},
      {{"Vantrel2_2.8.0_linux_amd64.deb", "Vantrel_2.8.0_linux_amd64.AppImage"}, PackageKind::Deb,
       "Vantrel2_2.8.0_linux_amd64.deb"},
      {{"Vantrel_2.8.0_linux_amd64.deb", "Vantrel_2.8.0_linux_amd64.AppImage"}, PackageKind::AppImage,
       "Vantrel_2.8.0_linux_amd64.AppImage"},
      {{"Vantrel_2.8.0.exe", "Vantrel_2.8.0_x64.exe"}, PackageKind::Exe, "Vantrel_2.8.0_x64.exe"},
  };
  for (const auto& c : cases) {
    std::vector<download::ReleaseAsset> assets;
    for (const auto& name : c.offered) assets.push_back({name, std::nullopt, kDigest});
    const auto candidate = pick(release_of("v2.8.0", assets), c.kind);
    ASSERT_TRUE(candidate.has_value()) << c.chosen;
    EXPECT_EQ(candidate->asset_name, c.chosen);
    EXPECT_EQ(candidate->package_kind, c.kind);
  }
}

TEST(AppUpdateReleaseTest, AnAssetNameWithASeparatorIsNeverChosen) {
  // A version holding a separator would make such a name a candidate; it must still not match.
  for (const char* tag : {"v../2.8.0", "v..\\2.8.0"}) {
    const auto version = release_version(tag).version;
    const std::string name = "Vantrel_" + version + "_linux_amd64.deb";
    const auto candidate = pick(release_of(tag, {{name, std::nullopt, kDigest}}));
    ASSERT_FALSE(candidate.has_value()) << tag;
    EXPECT_EQ(candidate.error().kind, "noAsset");
  }
}

TEST(AppUpdateReleaseTest, TheDownloadUrlIsAlwaysBuiltFromTheOfficialBase) {
  for (const std::optional<std::string>& named :
       {std::optional<std::string>("https://evil.test/Vantrel_2.8.0_linux_amd64.deb"),
        std::optional<std::string>("http://site.test/x.deb"), std::optional<std::string>()}) {
    // The version strips whitespace and leading v's to 2.8.0, while the URL path uses the trimmed
    // tag "vv2.8.0". The asset's own URL, whether foreign, plain http or missing, is ignored, and
    // the uppercase digest comes back lowercase.
    const auto candidate =
        pick(release_of(" vv2.8.0\n", {{"Vantrel_2.8.0_linux_amd64.deb", named, "sha256:" + std::string(64, 'F')}}));
    ASSERT_TRUE(candidate.has_value());
    EXPECT_EQ(*candidate, (UpdateCandidate{"2.8.0", "Vantrel_2.8.0_linux_amd64.deb",
                                           "https://site.test/pelvar/Vantrel/releases/download/vv2.8.0/"
                                           "Vantrel_2.8.0_linux_amd64.deb",
                                           std::string(64, 'f'), PackageKind::Deb}));
  }
}

TEST(AppUpdateVersionsTest, OnlyANewerReleaseMayBeInstalled) {
  EXPECT_EQ(app_update_state("2.7.0", "2.8.0"), "updateAvailable");
  // "2.7" compares equal to "2.7.0", so a missing part acts as zero. A suffix such as "-beta"
  // makes the comparison fail.
  EXPECT_EQ(app_update_state("2.7.0", "2.7"), "upToDate");
  EXPECT_EQ(app_update_state("2.7.0", "2.6.9"), "installedNewer");
  EXPECT_EQ(app_update_state("2.7.0", "2.8.0-beta").error(), update_error_check("无法比较当前版本与最新版本"));

  // Only a strictly newer release gives nullopt; an equal, older or unreadable version gives a
  // check error.
  EXPECT_EQ(refuse_unless_newer("2.7.0", "2.7.1"), std::nullopt);
  EXPECT_EQ(refuse_unless_newer("2.7.0", "2.7.0"), update_error_check("v2.7.0 不比当前运行的 v2.7.0 新，不能用于更新"));
  EXPECT_EQ(refuse_unless_newer("2.7.0", "2.6.0"), update_error_check("v2.6.0 不比当前运行的 v2.7.0 新，不能用于更新"));
  EXPECT_EQ(refuse_unless_newer("2.7.0", "x"), update_error_check("无法比较当前版本与最新版本"));
}

}  // namespace
}  // namespace vantrel::self_update
