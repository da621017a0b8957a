#include "session/session_output.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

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
  if (is_utf8_continuation(line[cut])) cut = limit;
  return line.substr(0, cut);
}

std::string_view without_final_cr(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// Wakes a poll when stop is requested.
class StopWakeFd {
 public:
  explicit StopWakeFd(std::stop_token stop)
      : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), on_stop_(stop, Signal{fd_.get()}) {}
  int get() const { return fd_.get(); }

 private:
  struct Signal {
    int fd;
    void operator()() const noexcept {
      if (fd < 0) return;
      const std::uint64_t one = 1;
      (void)!::write(fd, &one, sizeof one);
    }
  };
  platform::UniqueFd fd_;
  std::stop_callback<Signal> on_stop_;
};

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
      if (!dropping_rest_ && pending_.size() > max_line_bytes_) {
        on_line(cut_line(pending_, max_line_bytes_));
        pending_.clear();
        dropping_rest_ = true;
      }
      return;
    }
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
  const StopWakeFd wake(stop);
  std::array<char, kOutputReadBytes> buffer{};
  while (pipe.valid() && !stop.stop_requested()) {
    std::array<pollfd, 2> entries = {pollfd{pipe.get(), POLLIN, 0}, pollfd{wake.get(), POLLIN, 0}};
    const bool can_wake = wake.get() >= 0;
    // Without a wake descriptor the stop request is looked at now and then.
    const int ready = ::poll(entries.data(), can_wake ? 2 : 1, can_wake ? -1 : 100);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if (can_wake && (entries[1].revents & POLLIN) != 0) break;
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
    return std::jthread([pipe = std::move(pipe), log, target](std::stop_token stop) {
      read_session_output(pipe, *log, target, stop);
    });
  };
  out_ = start(std::move(out));
  err_ = start(std::move(err));
}

}  // namespace vantrel::session
