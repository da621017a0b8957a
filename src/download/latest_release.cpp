/*
 * Reads the latest-release feed through the channel loop and keeps the body from the channel that
 * delivers it. It then parses that body once, and the channel the loop ended on becomes the
 * preferred channel.
 */
#include "download/latest_release.hpp"

#include <string>

#include "download/release_feed.hpp"

namespace vantrel::download {

LatestReleaseEnd query_latest_release(const ChannelLoop& loop, const std::vector<ChannelView>& channels,
                                      HttpClient& client, const OfficialEndpoints& endpoints) {
  const std::string feed_url = scrcpy_latest_release_feed(endpoints);
  std::string body;
  const auto ended = run_channel_loop(loop, channels, [&](const ChannelView& channel, const FetchControl& control) {
    auto fetched = client.get_bytes(proxied_url(channel, feed_url), control);
    if (!fetched) return std::expected<void, FetchError>(std::unexpect, std::move(fetched.error()));
    body = std::move(*fetched);
    return std::expected<void, FetchError>();
  });
  // Parsing happens only after the loop, so a malformed feed is a failure and not a reason to try
  // another channel.
  if (const auto* failed = std::get_if<LoopFailed>(&ended)) return *failed;
  if (std::holds_alternative<LoopCanceled>(ended)) return LoopCanceled{};

  auto target = parse_release(body, endpoints);
  if (!target) return LoopFailed{std::move(target.error())};
  target->preferred_channel = std::get<ChannelView>(ended);
  return std::move(*target);
}

}  // namespace vantrel::download
