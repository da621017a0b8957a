/*
 * Builds the download target for the pinned scrcpy version without asking any feed, using the same
 * asset naming and URL rules as parse_release; best_fit_fallback_target wraps that target with a
 * note for the user.
 */
#include "download/runtime_target.hpp"

#include <fmt/format.h>

namespace vantrel::download {

std::expected<DownloadTarget, std::string> runtime_asset_url(
    const OfficialEndpoints& endpoints, const std::expected<PlatformAssetKind, std::string>& platform) {
  if (!platform) return std::unexpected(platform.error());
  DownloadTarget target;
  target.version = std::string(kPinnedScrcpyVersion);
  target.asset = runtime_asset_name(platform->tag, target.version, platform->extension);
  target.url = runtime_asset_download_url(endpoints, target.version, target.asset);
  return target;
}

std::expected<DownloadTarget, std::string> best_fit_fallback_target(
    std::string_view reason, const OfficialEndpoints& endpoints,
    const std::expected<PlatformAssetKind, std::string>& platform) {
  // A platform failure is passed back untouched, with no note; otherwise the reason and the pinned
  // version fill the note.
  auto target = runtime_asset_url(endpoints, platform);
  if (!target) return target;
  target->fallback_note =
      fmt::format("无法查询官方最新版本（{}），本次改为下载最佳适配版本 v{}。", reason, target->version);
  return target;
}

}  // namespace vantrel::download
