#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "download/http_client.hpp"
#include "download/install_job.hpp"
#include "download/release_endpoints.hpp"

namespace vantrel::download {

// Why no checksum list could be had: "官方校验值文件不可获取（{notes}）".
struct ChecksumListUnavailable {
  std::string text;
};
struct ChecksumFetchCanceled {};
using ChecksumFetchEnd = std::variant<std::string, ChecksumListUnavailable, ChecksumFetchCanceled>;

// The checksum list published beside the archive's official URL: "SHA256SUMS.txt", else "SHA256SUMS".
// A mirror can serve anything, so the list is fetched from the official host directly and over TLS only,
// whichever channel delivered the archive; a URL that is not such a source is never requested. A cancel
// of the job ends the fetch; a channel switch is taken without effect. The channel memory is never
// changed by this fetch.
ChecksumFetchEnd fetch_checksum_list(HttpClient& client, const OfficialEndpoints& endpoints,
                                     std::string_view archive_url, InstallJob& job);

}  // namespace vantrel::download
