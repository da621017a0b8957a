#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel::app {

inline constexpr std::string_view kRelaunchAfterSwitch = "--relaunch-after";
inline constexpr std::chrono::milliseconds kRelaunchWaitLimit{10000};
// Exit code when the predecessor is still running after the wait.
inline constexpr int kPredecessorStillRunningExit = 1;

// A process id as the switch takes it: decimal digits with an optional leading "+", 1 to 4294967295.
std::optional<std::uint32_t> parse_process_id(std::string_view text);

// The predecessor to wait for, from the arguments after the program path. An invalid, zero or
// repeated value, or the switch without a value, means no wait.
std::optional<std::uint32_t> relaunch_predecessor(std::span<const std::string> args);

enum class PredecessorWait { Ended, NotRunning, StillRunning, Failed };

// Waits until the process has ended (a zombie counts as ended) or time_limit has passed.
PredecessorWait wait_for_predecessor(std::uint32_t pid, std::chrono::milliseconds time_limit);

// The entry's first step: the exit code to end with at once, or nullopt to start.
std::optional<int> relaunch_gate(std::span<const std::string> args,
                                 std::chrono::milliseconds time_limit = kRelaunchWaitLimit);

}  // namespace vantrel::app
