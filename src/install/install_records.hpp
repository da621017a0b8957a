#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "config/user_error.hpp"
#include "download/channel_view.hpp"
#include "download/download_target.hpp"

namespace vantrel::install {

// A complete archive handed from the download to the verification and the install.
struct DownloadedArchive {
  std::filesystem::path staging_dir{};
  std::filesystem::path archive{};  // staging_dir / target.asset
  download::DownloadTarget target{};
  download::ChannelView channel{};
  std::string channel_url{};  // the URL actually requested: proxied_url(channel, target.url)
  std::string unverified_reason{};  // empty when the checksum was verified
};

// "{pid}-{nanoseconds since 1970}": makes staging and backup directory names unique.
std::string unique_suffix();

// "install.fallbackToBestFit" with {"version": version} when the target fell back, else nothing.
std::optional<config::UserMessage> fallback_to_best_fit_notice(bool has_fallback_note, const std::string& version);

// "仍有 {} 台设备的会话在运行，请先断开连接再重新下载。" when any runs, else nothing.
std::optional<std::string> sessions_running_error(std::size_t running_devices);

}  // namespace vantrel::install
