#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

#include <webkit2/webkit2.h>

#include "shell/embedded_assets.hpp"

namespace vantrel::shell {

// What the app scheme serves: the interface's files and the path of its entry page.
struct AssetSite {
  std::span<const EmbeddedAsset> assets;
  std::string entry_path;
};

// Asked on every request; nothing once the site's owner has gone, and every request then answers 404.
using AssetSiteSource = std::function<std::optional<AssetSite>()>;

// Registers the app scheme on a web context (CORS-enabled, so the page's module scripts load): a
// request of the interface's own origin gets its file with the page's security headers, any other
// request of the scheme 404.
void register_asset_scheme(WebKitWebContext* context, AssetSiteSource source);

}  // namespace vantrel::shell
