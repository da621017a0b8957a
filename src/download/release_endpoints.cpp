/*
 * Builds the fixed URLs of the two release repositories from the configured site and API bases.
 * Tags, versions and asset names are percent-encoded so that each stays one path segment.
 */
#include "download/release_endpoints.hpp"

#include <fmt/format.h>

namespace vantrel::download {
namespace {

constexpr std::string_view kScrcpyRepository = "/Genymobile/scrcpy";
constexpr std::string_view kAppRepository = "/pelvar/Vantrel";

// "https://host" followed by the end of the URL or by "/", so that "https://host.evil" or
// "https://host@evil" never pass for the host.
// Keeps a text from a feed to one path segment of its own: only unreserved characters stay as they are.
std::string path_segment(std::string_view text) {
  std::string encoded;
  for (unsigned char c : text) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += static_cast<char>(c);
    } else {
      // For example, a space becomes "%20" and "/" becomes "%2F", so a name can never add path
      // levels.
      encoded += fmt::format("%{:02X}", c);
    }
  }
  return encoded;
}

bool is_under(std::string_view base, std::string_view url) {
  if (!url.starts_with(base)) return false;
  return url.size() == base.size() || url[base.size()] == '/';
}

}  // namespace

std::string scrcpy_releases_page(const OfficialEndpoints& endpoints) {
  return fmt::format("{}{}/releases/", endpoints.site, kScrcpyRepository);
}

std::string scrcpy_download_base(const OfficialEndpoints& endpoints) {
  return fmt::format("{}{}/releases/download", endpoints.site, kScrcpyRepository);
}

std::string scrcpy_latest_release_feed(const OfficialEndpoints& endpoints) {
  return fmt::format("{}/repos{}/releases/latest", endpoints.api, kScrcpyRepository);
}

std::string app_latest_release_feed(const OfficialEndpoints& endpoints) {
  return fmt::format("{}/repos{}/releases/latest", endpoints.api, kAppRepository);
}

std::string app_download_base(const OfficialEndpoints& endpoints) {
  return fmt::format("{}{}/releases/download", endpoints.site, kAppRepository);
}

std::string runtime_asset_name(std::string_view platform_tag, std::string_view version,
                               std::string_view extension) {
  return fmt::format("scrcpy-{}-v{}.{}", platform_tag, version, extension);
}

std::string runtime_asset_download_url(const OfficialEndpoints& endpoints, std::string_view version,
                                       std::string_view asset) {
  // The "v" is added before encoding. Version "2.4" with asset "a b.zip" gives
  // ".../download/v2.4/a%20b.zip".
  return fmt::format("{}/{}/{}", scrcpy_download_base(endpoints), path_segment(fmt::format("v{}", version)),
                     path_segment(asset));
}

std::string app_asset_download_url(const OfficialEndpoints& endpoints, std::string_view tag, std::string_view asset) {
  return fmt::format("{}/{}/{}", app_download_base(endpoints), path_segment(tag), path_segment(asset));
}

// True only for an https URL on the official channel that lies under the site base or the API
// base.
bool is_official_tls_source(const OfficialEndpoints& endpoints, bool channel_is_official, std::string_view url) {
  if (!channel_is_official || !url.starts_with("https://")) return false;
  return is_under(endpoints.site, url) || is_under(endpoints.api, url);
}

}  // namespace vantrel::download
