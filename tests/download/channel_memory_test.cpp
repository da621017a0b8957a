#include "download/channel_memory.hpp"

#include <gtest/gtest.h>

namespace vantrel::download {
namespace {

const ChannelView kDirect = ChannelView::official();
const ChannelView kFirst = ChannelView::proxy("https://a.example");
const ChannelView kSecond = ChannelView::proxy("https://b.example");

TEST(ChannelMemoryTest, CandidatesLeaveOutRememberedChannelsUnlessNoneWouldRemain) {
  const std::vector<ChannelView> channels{kDirect, kFirst, kSecond};
  EXPECT_EQ(channel_candidates({}, channels), channels);
  EXPECT_EQ(channel_candidates({{kDirect}, {kSecond}}, channels), std::vector<ChannelView>{kFirst});
  EXPECT_EQ(channel_candidates({{kDirect, kFirst}, {}}, {kDirect, kFirst}), (std::vector<ChannelView>{kDirect, kFirst}));
  // Two entries that normalise to one prefix are one channel for the memory.
  EXPECT_EQ(channel_candidates({{kFirst}, {}}, {kDirect, kFirst, kFirst}), std::vector<ChannelView>{kDirect});
}

TEST(ChannelMemoryTest, NotesFailuresSwitchesAndCancellations) {
  state::Guarded<ChannelMemory> memory;
  AttemptNotes notes;
  note_channel_failure(memory, notes, kDirect, FetchFailure{"请求超时", true});
  note_channel_failure(memory, notes, kDirect, FetchFailure{"请求超时", true});
  note_channel_failure(memory, notes, kFirst, FetchFailure{"HTTP 404（资产不存在）", false});
  note_channel_failure(memory, notes, kSecond, SwitchedAway{});
  note_channel_failure(memory, notes, kSecond, SwitchedAway{});
  note_channel_failure(memory, notes, kFirst, AttemptCanceled{});
  EXPECT_EQ(memory.copy(), (ChannelMemory{{kDirect}, {kSecond}}));
  EXPECT_EQ(join_attempt_notes(notes),
            "GitHub 直连：请求超时；GitHub 直连：请求超时；代理 https://a.example：HTTP 404（资产不存在）");
  clear_channel_memory(memory);
  EXPECT_EQ(memory.copy(), ChannelMemory{});
}

}  // namespace
}  // namespace vantrel::download
