#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "platform/file_io.hpp"
#include "session/session_log.hpp"

namespace vantrel::session {

// A reader takes a child's output in reads of this size.
inline constexpr std::size_t kOutputReadBytes = 8192;
// A line is kept whole up to this many bytes; what goes beyond is cut off, so a child that never ends
// its line cannot make us hold its whole output.
inline constexpr std::size_t kMaxSessionLineBytes = 64 * 1024;

// Splits a child's output into lines: a line ends at "\n", which is removed with a "\r" just before it.
// A line longer than the limit is handed over as its first bytes (never ending inside a UTF-8 sequence)
// once the limit is reached, and its rest up to the next "\n" is dropped.
class OutputLineSplitter {
 public:
  using LineHandler = std::function<void(std::string_view line)>;

  explicit OutputLineSplitter(std::size_t max_line_bytes = kMaxSessionLineBytes) : max_line_bytes_(max_line_bytes) {}

  void feed(std::string_view bytes, const LineHandler& on_line);
  // The end of the stream: a last line without "\n" is handed over.
  void finish(const LineHandler& on_line);

 private:
  std::size_t max_line_bytes_;
  std::string pending_;
  bool dropping_rest_ = false;
};

// The body of a reader thread: reads the pipe to its end (or until stop), decodes each line as UTF-8
// with invalid bytes replaced and pushes it into the log at INFO under the target. It keeps reading
// after any line, so the child never blocks on a full pipe; a read error ends it.
void read_session_output(const platform::UniqueFd& pipe, SessionLog& log, std::string_view target,
                         std::stop_token stop);

// The reader threads of one session's standard output and standard error. They end by themselves at
// the end of their pipes; destroying the readers stops and joins them.
class SessionOutputReaders {
 public:
  SessionOutputReaders() = default;
  // An empty descriptor gets no thread.
  SessionOutputReaders(platform::UniqueFd out, platform::UniqueFd err, std::shared_ptr<SessionLog> log,
                       std::string target);

 private:
  std::jthread out_;
  std::jthread err_;
};

}  // namespace vantrel::session
