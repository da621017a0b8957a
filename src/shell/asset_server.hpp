#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/embedded_assets.hpp"

namespace vantrel::shell {

// The interface's own scheme and origin; nothing else may run in the main web view.
inline constexpr std::string_view kAppScheme = "vantrel";
inline constexpr std::string_view kAppOrigin = "vantrel://app";

// Everything the page may load comes from its own origin; no inline or evaluated script, no frames,
// no plugins, no form posts.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; "
    "font-src 'self' data:; connect-src 'self'; media-src 'none'; object-src 'none'; "
    "frame-src 'none'; child-src 'none'; worker-src 'none'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

struct AssetResponse {
  int status = 200;
  std::string mime_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Answers a request path of the app scheme from the table: "/" is the entry page; a path that is not
// in the table answers 404.
AssetResponse serve_asset(std::span<const EmbeddedAsset> table, std::string_view path,
                          std::string_view entry_path);

// Whether a URI belongs to the interface's own origin.
bool is_app_uri(std::string_view uri);

}  // namespace vantrel::shell
