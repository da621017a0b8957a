/*
 * Drives a download across channels. Candidates come from the shared channel memory, each is tried
 * once in order, and the attempt callback does the transfer. Before each attempt the stop token
 * and the job's pending request are checked. A switch, before or during an attempt, is logged and
 * recorded as switched away but adds no note; a failure is logged and noted. The first success
 * returns its channel.
 */
#include "download/channel_loop.hpp"

#include <fmt/format.h>

#include "config/logger.hpp"

namespace vantrel::download {
namespace {

void note_switch(const ChannelLoop& loop, AttemptNotes& notes, const ChannelView& channel) {
  config::log_info(loop.log_target, fmt::format("用户切换通道：跳过「{}」（不计为失败）", channel_label(channel)));
  note_channel_failure(loop.memory, notes, channel, SwitchedAway{});
}

}  // namespace

std::string all_channels_failed_text(const AttemptNotes& notes) {
  return fmt::format("全部下载通道均失败（{}）。{}", join_attempt_notes(notes), kManualRuntimeHint);
}

ChannelLoopEnd run_channel_loop(const ChannelLoop& loop, const std::vector<ChannelView>& channels,
                                const ChannelAttempt& attempt) {
  // The memory lock is held only while the candidate list is built, not during transfers.
  const auto candidates = loop.memory.with([&](const ChannelMemory& memory) { return channel_candidates(memory, channels); });
  const auto total = static_cast<std::uint32_t>(candidates.size());
  AttemptNotes notes;
  for (std::uint32_t index = 0; index < total; ++index) {
    const ChannelView& channel = candidates[index];
    const std::string label = channel_label(channel);
    config::log_info(loop.log_target, fmt::format("尝试下载通道 {}/{}：{}", index + 1, total, label));
    if (loop.on_attempt) loop.on_attempt(index + 1, total, channel);

    if (loop.stop.stop_requested()) return LoopCanceled{};
    if (loop.job != nullptr) {
      const auto request = loop.job->take_request();
      if (request == JobRequest::Cancel) return LoopCanceled{};
      if (request == JobRequest::SwitchChannel) {
        note_switch(loop, notes, channel);
        continue;
      }
    }

    const auto ended = attempt(channel, FetchControl{.job = loop.job, .switch_interrupts = true, .stop = loop.stop});
    if (ended) return channel;
    if (const auto* interruption = std::get_if<Interruption>(&ended.error())) {
      if (*interruption == Interruption::Cancel) return LoopCanceled{};
      // Any interruption other than Cancel is a switch and is handled like one taken before the
      // attempt.
      note_switch(loop, notes, channel);
      continue;
    }
    const auto& failure = std::get<FetchFailure>(ended.error());
    config::log_warn(loop.log_target, fmt::format("通道「{}」失败：{}{}", label, failure.message,
                                                  failure.channel_failed ? "（本次运行内不再尝试该通道）" : ""));
    note_channel_failure(loop.memory, notes, channel, failure);
  }
  // Notes stay empty only when every candidate was skipped by a switch, because each failure adds
  // one. For example, two channels both switched away give the all-skipped text.
  if (notes.empty()) return LoopFailed{fmt::format("本次下载未完成：可用通道都被你跳过了。{}", kManualRuntimeHint)};
  return LoopFailed{all_channels_failed_text(notes)};
}

}  // namespace vantrel::download
