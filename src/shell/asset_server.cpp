/*
 * Turns a request path into a response from the embedded asset table and adds the same security
 * headers to every answer. Also tells whether a URI belongs to the app origin.
 */
#include "shell/asset_server.hpp"

namespace vantrel::shell {

namespace {

AssetResponse plain(int status, std::string body) {
  AssetResponse response;
  response.status = status;
  response.mime_type = "text/plain; charset=utf-8";
  response.body = std::move(body);
  return response;
}

}  // namespace

AssetResponse serve_asset(std::span<const EmbeddedAsset> table, std::string_view path,
                          std::string_view entry_path) {
  if (path.empty() || path == "/") path = entry_path;
  AssetResponse response;
  if (const auto* asset = find_asset(table, path)) {
    auto bytes = decompress_asset(*asset);
    // An asset that is in the table but cannot be decompressed answers 500, not 404.
    if (!bytes) {
      response = plain(500, "Internal Server Error");
    } else {
      response.mime_type = std::string(mime_type_for(path));
      response.body = std::move(*bytes);
    }
  } else {
    response = plain(404, "Not Found");
  }
  // These are set after both branches, so error answers carry the policy and no-store as well.
  response.headers = {
      {"Content-Security-Policy", std::string(kContentSecurityPolicy)},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "no-referrer"},
      {"Cache-Control", "no-store"},
  };
  return response;
}

bool is_app_uri(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  const auto rest = uri.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace vantrel::shell
