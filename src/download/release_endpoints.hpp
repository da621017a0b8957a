#pragma once

#include <string>
#include <string_view>


namespace vantrel::download {

// Where the releases live: the code-hosting service's web host (release pages and downloads) and its
// REST API host, each as "https://host". Production uses the defaults; tests point both at a loopback
// server. Nothing read from outside (configuration, feeds, mirrors) ever fills this.
struct OfficialEndpoints {
  std::string site = "https://github.com";
  std::string api = "https://api.github.com";
};

// The scrcpy project's releases page, with its final "/".
std::string scrcpy_releases_page(const OfficialEndpoints& endpoints);
// The base that a version and an asset name are appended to: ".../releases/download".
std::string scrcpy_download_base(const OfficialEndpoints& endpoints);
std::string scrcpy_latest_release_feed(const OfficialEndpoints& endpoints);
std::string app_latest_release_feed(const OfficialEndpoints& endpoints);
std::string app_download_base(const OfficialEndpoints& endpoints);

// "scrcpy-{tag}-v{version}.{extension}".
std::string runtime_asset_name(std::string_view platform_tag, std::string_view version,
                               std::string_view extension);
// The download base, "/v", the version, "/" and the asset. The version and the asset name may come from a
// feed that a mirror served, so each stays one path segment (percent-encoded where needed) and can never
// lead elsewhere on the official host.
std::string runtime_asset_download_url(const OfficialEndpoints& endpoints, std::string_view version,
                                       std::string_view asset);
// The program's download base, "/", the release tag and "/", the asset; each kept to one path segment.
std::string app_asset_download_url(const OfficialEndpoints& endpoints, std::string_view tag, std::string_view asset);

// Whether bytes fetched from `url` through `channel_is_official` can be trusted as verification data
// (checksum lists, the program's feed with its package digest): only the direct link to one of the
// official hosts over TLS counts. The client never follows a redirect from https to http, so every hop
// of such a fetch stays on TLS.
bool is_official_tls_source(const OfficialEndpoints& endpoints, bool channel_is_official, std::string_view url);

}  // namespace vantrel::download
