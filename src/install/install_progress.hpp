#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "download/channel_view.hpp"

namespace vantrel::install {

inline constexpr std::string_view kInstallProgressEvent = "scrcpy-install-progress";

// The payload of "scrcpy-install-progress". Every event carries all eleven keys; absent values are null.
struct InstallProgress {
  std::string phase{};  // "download", "verify", "extract", "replace", "done"
  std::uint8_t percent = 0;
  std::uint32_t attempt = 0;       // 1-based channel number in an attempt event, else 0
  std::uint32_t attemptTotal = 0;  // channels in the loop in an attempt event, else 0
  std::optional<std::string> asset{};
  std::optional<std::uint64_t> done{};
  std::optional<std::uint64_t> total{};
  std::optional<std::string> version{};
  std::optional<download::ChannelView> channelView{};
  std::optional<download::ChannelView> attemptChannelView{};
  std::optional<bool> replaceStoppingAdb{};

  bool operator==(const InstallProgress&) const = default;
};
void to_json(nlohmann::ordered_json& out, const InstallProgress& progress);

// Percentages above 100 are held at 100.
InstallProgress new_install_progress(std::string_view phase, unsigned percent,
                                     std::optional<download::ChannelView> channel = std::nullopt);
void set_progress_detail(InstallProgress& progress, std::string asset);

}  // namespace vantrel::install
