#pragma once

#include <string>
#include <variant>
#include <vector>

#include "download/channel_view.hpp"
#include "download/fetch_failure.hpp"
#include "state/guarded.hpp"

namespace vantrel::download {

// The channels to leave out for the rest of the program run. Emptied only after a successful install or
// application update download.
struct ChannelMemory {
  std::vector<ChannelView> failed;         // timed out or could not connect, no duplicates, oldest first
  std::vector<ChannelView> switched_away;  // skipped by the user during a download

  bool operator==(const ChannelMemory&) const = default;
};

// The channels on neither list, in their order; all of them when that leaves none.
std::vector<ChannelView> channel_candidates(const ChannelMemory& memory, const std::vector<ChannelView>& channels);

// One note per failed attempt of a channel loop: "{label}：{message}".
using AttemptNotes = std::vector<std::string>;
std::string join_attempt_notes(const AttemptNotes& notes);

// How one attempt ended when it did not deliver.
struct SwitchedAway {};
struct AttemptCanceled {};
using AttemptEnd = std::variant<FetchFailure, SwitchedAway, AttemptCanceled>;

// A switch puts the channel on `switched_away`; a failure that marks the channel puts it on `failed`, and
// every failure adds its note; a cancellation changes nothing. The lock is held for the list update only.
void note_channel_failure(state::Guarded<ChannelMemory>& memory, AttemptNotes& notes, const ChannelView& channel,
                          const AttemptEnd& end);

void clear_channel_memory(state::Guarded<ChannelMemory>& memory);

}  // namespace vantrel::download
