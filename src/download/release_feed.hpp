#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "download/download_target.hpp"
#include "download/release_endpoints.hpp"
#include "download/runtime_facts.hpp"

namespace vantrel::download {

// The scrcpy project's latest release as a download target: the version (tag without leading "v"), the
// first asset named "scrcpy-{tag}-v…{extension}" (no "/" or "\"), and its URL, which is always built
// from the official download base: a feed can come through a mirror, so a URL it names is never used.
// Failure texts are the user's: "发布信息解析失败：…", "发布信息中缺少版本号", "发布信息中的版本号为空",
// the platform's text, or the no-asset text.
std::expected<DownloadTarget, std::string> parse_release(
    std::string_view body, const OfficialEndpoints& endpoints,
    const std::expected<PlatformAssetKind, std::string>& platform = platform_asset_kind());

struct ReleaseAsset {
  std::string name{};
  std::optional<std::string> browser_download_url{};
  std::optional<std::string> digest{};

  bool operator==(const ReleaseAsset&) const = default;
};

struct Release {
  std::string tag_name{};
  std::vector<ReleaseAsset> assets{};
  bool draft = false;
  bool prerelease = false;

  bool operator==(const Release&) const = default;
};

// The program's own feed read as typed records: unknown members skipped, a member named twice, a wrong
// type, a missing `tag_name` or `name`, or anything after the value fail with the reader's description.
std::expected<Release, std::string> deserialize_release(std::string_view body);

}  // namespace vantrel::download
