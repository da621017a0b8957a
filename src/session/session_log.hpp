#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "config/logger.hpp"

namespace vantrel::session {

// A session log keeps at most this many lines; a full log drops its oldest lines in one batch, so the
// removal stays rare.
inline constexpr std::size_t kSessionLogCapacity = 500;
inline constexpr std::size_t kSessionLogDropCount = 100;

// The bounded output of one session, oldest line first, under a lock of its own. Its reader threads
// append while commands read or clear it.
class SessionLog {
 public:
  SessionLog() = default;
  SessionLog(const SessionLog&) = delete;
  SessionLog& operator=(const SessionLog&) = delete;

  // Appends as it is (callers filter); a log at capacity first loses its oldest kSessionLogDropCount lines.
  void append(std::string line);
  std::vector<std::string> lines() const;
  std::size_t line_count() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> lines_;
};

// "session " and the alias: the daily log target of a session's lines.
std::string session_log_target(std::string_view alias);

// One line of a session: carriage returns at its end removed; a line left blank is dropped everywhere;
// otherwise written to the daily log at the level under the target and appended to the log.
void push_session_log_line(SessionLog& log, std::string_view target, config::LogLevel level, std::string_view line);

}  // namespace vantrel::session
