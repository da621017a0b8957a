#pragma once

#include <variant>
#include <vector>

#include "download/channel_loop.hpp"
#include "download/http_client.hpp"
#include "download/download_target.hpp"
#include "download/release_endpoints.hpp"

namespace vantrel::download {

// The scrcpy project's latest release read through the channels: its download target, with the channel
// that answered as preferred channel; or the loop's failure text or `parse_release`'s text; or a
// cancellation.
using LatestReleaseEnd = std::variant<DownloadTarget, LoopFailed, LoopCanceled>;

LatestReleaseEnd query_latest_release(const ChannelLoop& loop, const std::vector<ChannelView>& channels,
                                      HttpClient& client, const OfficialEndpoints& endpoints);

}  // namespace vantrel::download
