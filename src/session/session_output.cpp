/*
 * Turns a child's piped output into session log lines, one thread per pipe. read_session_output
 * waits on the pipe with a stop-aware poll, reads up to kOutputReadBytes at a time and feeds the
 * bytes to an OutputLineSplitter. The splitter's pending_ buffer carries an unfinished line across
 * reads, and dropping_rest_ marks a line that was already handed over because it grew too long.
 * Each finished line is decoded lossily as UTF-8 and pushed at INFO. SessionOutputReaders starts
 * such a jthread for each valid descriptor; each thread owns its pipe and shares the log.
 */
#include "session/session_output.hpp"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <span>

#include "platform/stoppable_wait.hpp"
#include "platform/utf8_text.hpp"

namespace vantrel::session {
namespace {

bool is_utf8_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The longest prefix of at most `limit` bytes that does not end inside a UTF-8 sequence.
std::string_view cut_line(std::string_view line, std::size_t limit) {
  if (line.size() <= limit) return line;
  std::size_t cut = limit;
  // A sequence is at most four bytes, so at most three continuation bytes are stepped back over.
  for (int step = 0; step < 3 && cut > 0 && is_utf8_continuation(line[cut]); ++step) --cut;
  // Four or more continuation bytes in a row are not a valid sequence, so the cut falls back to
  // the plain limit.
  if (is_utf8_continuation(line[cut])) cut = limit;
  return line.substr(0, cut);
}

std::string_view without_final_cr(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

void OutputLineSplitter::feed(std::string_view bytes, const LineHandler& on_line) {
  while (!bytes.empty()) {
    const std::size_t newline = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, newline);
    if (!dropping_rest_) {
      // One byte past the limit is kept, so that a line just over it is seen to be too long.
      const std::size_t room = pending_.size() <= max_line_bytes_ ? max_line_bytes_ + 1 - pending_.size() : 0;
      pending_.append(piece.substr(0, room));
    }
    if (newline == std::string_view::npos) {
      // An overlong line with no newline yet is handed over now, not at its newline, so at most
      // limit + 1 bytes are ever held.
      if (!dropping_rest_ && pending_.size() > max_line_bytes_) {
        on_line(cut_line(pending_, max_line_bytes_));
        pending_.clear();
        dropping_rest_ = true;
      }
      return;
    }
    // A line whose head was already handed over is not handed over again; its newline only ends
    // the dropping.
    if (!dropping_rest_) on_line(cut_line(without_final_cr(pending_), max_line_bytes_));
    pending_.clear();
    dropping_rest_ = false;
    bytes.remove_prefix(newline + 1);
  }
}

void OutputLineSplitter::finish(const LineHandler& on_line) {
  if (!dropping_rest_ && !pending_.empty()) on_line(cut_line(pending_, max_line_bytes_));
  pending_.clear();
  dropping_rest_ = false;
}

void read_session_output(const platform::UniqueFd& pipe, SessionLog& log, std::string_view target,
                         std::stop_token stop) {
  const auto push = [&](std::string_view line) {
    push_session_log_line(log, target, config::LogLevel::Info, platform::utf8_lossy(line));
  };
  OutputLineSplitter splitter;
  const platform::StopWake wake(stop);
  std::array<char, kOutputReadBytes> buffer{};
  while (pipe.valid()) {
    pollfd entry{pipe.get(), POLLIN, 0};
    // A stop request or a failed poll ends the loop; the splitter's tail is still flushed below.
    if (platform::poll_until(std::span(&entry, 1), wake, platform::kNoDeadline) != platform::PollEnd::Ready) break;
    const ssize_t got = ::read(pipe.get(), buffer.data(), buffer.size());
    if (got > 0) {
      splitter.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)), push);
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
      break;
    }
  }
  splitter.finish(push);
}

SessionOutputReaders::SessionOutputReaders(platform::UniqueFd out, platform::UniqueFd err,
                                           std::shared_ptr<SessionLog> log, std::string target) {
  auto start = [&](platform::UniqueFd pipe) {
    if (!pipe.valid()) return std::jthread();
    // The thread holds its own shared_ptr to the log and its own target string, so both live as
    // long as the thread does.
    return std::jthread([pipe = std::move(pipe), log, target](std::stop_token stop) {
      read_session_output(pipe, *log, target, stop);
    });
  };
  out_ = start(std::move(out));
  err_ = start(std::move(err));
}

}  // namespace vantrel::session
