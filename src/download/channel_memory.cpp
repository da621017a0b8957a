/*
 * Keeps the run's lists of failed and switched-away channels inside a guarded ChannelMemory and
 * derives a channel loop's candidates from them. Every list update goes through the guard's with
 * call, and add_once keeps each list free of duplicates.
 */
#include "download/channel_memory.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace vantrel::download {
namespace {

bool listed(const std::vector<ChannelView>& list, const ChannelView& channel) {
  return std::ranges::find(list, channel) != list.end();
}

void add_once(std::vector<ChannelView>& list, const ChannelView& channel) {
  if (!listed(list, channel)) list.push_back(channel);
}

}  // namespace

std::vector<ChannelView> channel_candidates(const ChannelMemory& memory, const std::vector<ChannelView>& channels) {
  std::vector<ChannelView> left;
  for (const auto& channel : channels) {
    if (!listed(memory.failed, channel) && !listed(memory.switched_away, channel)) left.push_back(channel);
  }
  // Falling back to the whole list means a loop always has something to try when channels are
  // given. With channels A and B both failed, both are offered again.
  return left.empty() ? channels : left;
}

std::string join_attempt_notes(const AttemptNotes& notes) { return fmt::format("{}", fmt::join(notes, "；")); }

void note_channel_failure(state::Guarded<ChannelMemory>& memory, AttemptNotes& notes, const ChannelView& channel,
                          const AttemptEnd& end) {
  if (std::holds_alternative<SwitchedAway>(end)) {
    memory.with([&](ChannelMemory& held) { add_once(held.switched_away, channel); });
    return;
  }
  if (const auto* failure = std::get_if<FetchFailure>(&end)) {
    if (failure->channel_failed) memory.with([&](ChannelMemory& held) { add_once(held.failed, channel); });
    notes.push_back(fmt::format("{}：{}", channel_label(channel), failure->message));
  }
}

// Both lists are cleared in one locked call, so no reader sees one emptied and the other not.
void clear_channel_memory(state::Guarded<ChannelMemory>& memory) {
  memory.with([](ChannelMemory& held) {
    held.failed.clear();
    held.switched_away.clear();
  });
}

}  // namespace vantrel::download
