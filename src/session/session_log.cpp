/*
 * Keeps the bounded, locked lines of one session and the one entry point that filters, daily-logs
 * and stores a line; append trims the deque in batches rather than one line at a time.
 */
#include "session/session_log.hpp"

#include "platform/unicode_space.hpp"

namespace vantrel::session {

void SessionLog::append(std::string line) {
  std::lock_guard lock(mutex_);
  if (lines_.size() >= kSessionLogCapacity) {
    // A full log of 500 lines drops its oldest 100, leaving 400 before the push, so the next 99
    // appends erase nothing.
    lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(kSessionLogDropCount));
  }
  lines_.push_back(std::move(line));
}

std::vector<std::string> SessionLog::lines() const {
  std::lock_guard lock(mutex_);
  return {lines_.begin(), lines_.end()};
}

std::size_t SessionLog::line_count() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

void SessionLog::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

std::string session_log_target(std::string_view alias) { return "session " + std::string(alias); }

void push_session_log_line(SessionLog& log, std::string_view target, config::LogLevel level, std::string_view line) {
  while (line.ends_with('\r')) line.remove_suffix(1);
  // A line of only whitespace is neither daily-logged nor stored.
  if (platform::trim_unicode_whitespace(line).empty()) return;
  config::emit_log_line(level, target, line);
  log.append(std::string(line));
}

}  // namespace vantrel::session
