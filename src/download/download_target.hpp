#pragma once

#include <optional>
#include <string>

#include "download/channel_view.hpp"

namespace vantrel::download {

// The release archive a runtime run fetches.
struct DownloadTarget {
  std::string version{};  // without a leading "v"
  std::string asset{};    // the release asset's file name
  // Always on the official release host; a mirror only ever prefixes it.
  std::string url{};
  std::optional<std::string> fallback_note{};  // present when "latest" fell back to the best fit
  std::optional<ChannelView> preferred_channel{};  // the channel that answered the latest-release query

  bool operator==(const DownloadTarget&) const = default;
};

}  // namespace vantrel::download
