/*
 * Turns a release from the feed into an update candidate for this build: it reads the version from
 * the tag, picks an asset by the wanted names, checks that asset's published SHA-256 and builds
 * its download URL from the official endpoints.
 */
#include "self_update/app_update_release.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "platform/unicode_space.hpp"
#include "self_update/app_update_assets.hpp"

namespace vantrel::self_update {
namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Rejects names containing '/' or '\\', so a chosen asset name is always a single path component.
bool is_plain_file_name(std::string_view name) {
  return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos;
}

}  // namespace

std::optional<std::string> normalize_asset_digest(std::string_view digest) {
  digest = platform::trim_unicode_whitespace(digest);
  // Example: "  sha256:ABC…" with 64 digits loses the spaces and the prefix, then is lower-cased;
  // only one leading "sha256:" is removed.
  if (digest.starts_with("sha256:")) digest.remove_prefix(7);
  if (digest.size() != 64 || !std::ranges::all_of(digest, is_hex_digit)) return std::nullopt;
  std::string normalized(digest);
  std::ranges::transform(normalized, normalized.begin(), lower);
  return normalized;
}

ReleaseVersion release_version(std::string_view tag_name) {
  const std::string_view tag = platform::trim_unicode_whitespace(tag_name);
  std::string_view version = tag;
  while (version.starts_with('v')) version.remove_prefix(1);
  return {std::string(tag), std::string(version)};
}

std::expected<UpdateCandidate, AppUpdateError> pick_update_candidate(const download::Release& release,
                                                                     std::string_view architecture,
                                                                     PackageKind kind,
                                                                     const download::OfficialEndpoints& endpoints) {
  if (release.draft || release.prerelease) return std::unexpected(update_error_no_asset("最新发行不是正式版本"));
  const auto [tag, version] = release_version(release.tag_name);
  if (version.empty()) return std::unexpected(update_error_check("发布信息中的版本号为空"));

  const download::ReleaseAsset* chosen = nullptr;
  // Wanted names are tried in the order select_release_asset gives, and the first one present
  // wins, not the first matching asset in the feed's order.
  for (const auto& name : select_release_asset(kAssetPrefixes, version, architecture, kind)) {
    const auto found = std::ranges::find_if(release.assets, [&](const download::ReleaseAsset& asset) {
      return is_plain_file_name(asset.name) && asset.name == name;
    });
    if (found != release.assets.end()) {
      chosen = &*found;
      break;
    }
  }
  if (chosen == nullptr) {
    return std::unexpected(update_error_no_asset(fmt::format("发行 v{} 中没有当前系统与架构可用的更新包", version)));
  }

  // An asset without a digest and one whose digest is not 64 hexadecimal digits both end with a
  // noAsset error.
  const auto digest = chosen->digest ? normalize_asset_digest(*chosen->digest) : std::nullopt;
  if (!digest) return std::unexpected(update_error_no_asset("更新包缺少可用的 SHA-256 校验值，暂不能自动更新"));

  // The URL uses the trimmed tag, which may keep its "v", not the version; any URL the feed gives
  // for the asset is not read.
  return UpdateCandidate{version, chosen->name, download::app_asset_download_url(endpoints, tag, chosen->name), *digest,
                         kind};
}

}  // namespace vantrel::self_update
