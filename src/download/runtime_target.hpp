#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "download/download_target.hpp"
#include "download/release_endpoints.hpp"
#include "download/runtime_facts.hpp"

namespace vantrel::download {

// The pinned version's archive for this platform on the official download base, or the platform's
// failure text.
std::expected<DownloadTarget, std::string> runtime_asset_url(
    const OfficialEndpoints& endpoints,
    const std::expected<PlatformAssetKind, std::string>& platform = platform_asset_kind());

// The same target with the note "无法查询官方最新版本（{reason}），本次改为下载最佳适配版本 v{version}。".
std::expected<DownloadTarget, std::string> best_fit_fallback_target(
    std::string_view reason, const OfficialEndpoints& endpoints,
    const std::expected<PlatformAssetKind, std::string>& platform = platform_asset_kind());

}  // namespace vantrel::download
