#pragma once

// Telling a process from one that was given its id after it had been reaped, which on a busy machine
// takes seconds: by its start time taken while the id surely was its own, or by a pidfd, which keeps to
// the process that held the id when it was opened.

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::testing {

// The start time (in clock ticks since boot) of the process with that id while it runs; nothing once it
// has ended (an ended process nobody has reaped yet is in state Z).
inline std::optional<std::string> start_time_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return std::nullopt;
  const auto name_end = text.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream after_name(text.substr(name_end + 1));
  std::vector<std::string> fields;
  for (std::string field; after_name >> field;) fields.push_back(field);
  if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X") return std::nullopt;
  return fields[19];
}

// True while the process that had that id and start time runs.
inline bool process_remains(pid_t pid, std::string_view start_time) { return start_time_of(pid) == start_time; }

// Sends the signal to the process with that id if `still_it`, asked once a pidfd holds the process, says
// it is the one meant: one given the id later is never signalled.
template <typename StillIt>
void signal_if(pid_t pid, int signal, StillIt still_it) {
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U));
  if (pidfd < 0) return;
  if (still_it()) (void)::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0U);
  ::close(pidfd);
}

}  // namespace vantrel::testing
