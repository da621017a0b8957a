#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "download/channel_memory.hpp"
#include "download/channel_view.hpp"
#include "download/http_client.hpp"
#include "download/install_job.hpp"
#include "state/guarded.hpp"

namespace vantrel::download {

// The hint that ends the texts of a loop in which no channel delivered.
inline constexpr std::string_view kManualRuntimeHint =
    "可在「更多」页点「打开目录」，手动把 scrcpy 与 adb 放入约定目录后重新检测。";

// "全部下载通道均失败（{notes}）。{hint}"
std::string all_channels_failed_text(const AttemptNotes& notes);

struct ChannelLoop {
  state::Guarded<ChannelMemory>& memory;
  std::string_view log_target{};
  // The run's job when the user can switch or cancel; null for the update checks.
  InstallJob* job = nullptr;
  std::stop_token stop{};
  // Called before each attempt with its 1-based number, the number of candidates and the channel.
  std::function<void(std::uint32_t attempt, std::uint32_t total, const ChannelView& channel)> on_attempt{};
};

// One transfer through one channel.
using ChannelAttempt = std::function<std::expected<void, FetchError>(const ChannelView& channel,
                                                                     const FetchControl& control)>;

struct LoopFailed {
  std::string text{};
};
struct LoopCanceled {};
// The channel that delivered, the loop's failure text, or a cancellation.
using ChannelLoopEnd = std::variant<ChannelView, LoopFailed, LoopCanceled>;

// Tries each candidate of `channels` once, in order: logs each attempt, leaves out channels the memory
// holds, marks channels that timed out or could not connect, honours the job's switch and cancel
// requests before and during each attempt, and ends with the all-failed or all-skipped text.
ChannelLoopEnd run_channel_loop(const ChannelLoop& loop, const std::vector<ChannelView>& channels,
                                const ChannelAttempt& attempt);

}  // namespace vantrel::download
