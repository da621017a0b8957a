/*
 * Inflates a gzip file read from a descriptor in 256 KiB chunks, with zlib set to accept only the
 * gzip wrapper so each member's trailer is checked. State keeps the zlib stream, both buffers and
 * the end flags across calls to read. read refills input when zlib has used it up, restarts
 * inflation for each following member, and returns each non-empty batch of output.
 */
#include "install/gzip_stream.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <zlib.h>

#include "platform/file_io.hpp"

namespace vantrel::install {
namespace {

constexpr std::size_t kInputSize = 256 * 1024;
constexpr std::size_t kOutputSize = 256 * 1024;
// 15 window bits, gzip wrapper only.
constexpr int kGzipWindowBits = 15 + 16;

}  // namespace

struct GzipStream::State {
  int fd = -1;
  z_stream zlib{};
  bool initialised = false;
  bool input_ended = false;
  bool stream_ended = false;  // the last member's trailer was checked
  // Set when zlib reports a member's end; the next read then decides between another member and
  // the end of the stream.
  bool member_ended = false;
  std::uint64_t compressed_read = 0;
  std::vector<unsigned char> input = std::vector<unsigned char>(kInputSize);
  std::vector<char> output = std::vector<char>(kOutputSize);

  std::expected<void, std::string> refill() {
    for (;;) {
      // A read interrupted by a signal is retried, and a count of zero marks the end of the file.
      const ssize_t got = ::read(fd, input.data(), input.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return std::unexpected(platform::error_text(std::error_code(errno, std::generic_category())));
      // The total is counted as bytes arrive, so progress by compressed bytes can be read between
      // calls.
      compressed_read += static_cast<std::uint64_t>(got);
      zlib.next_in = input.data();
      zlib.avail_in = static_cast<uInt>(got);
      input_ended = got == 0;
      return {};
    }
  }

  std::string zlib_error(int code) const {
    // zlib's own message, which names the damage, is preferred over the generic text for the code.
    return fmt::format("gzip 数据损坏：{}", zlib.msg != nullptr ? zlib.msg : zError(code));
  }
};

GzipStream::GzipStream(int fd) : state_(std::make_unique<State>()) {
  state_->fd = fd;
  // A failed init throws nothing; read reports it on every call instead.
  state_->initialised = inflateInit2(&state_->zlib, kGzipWindowBits) == Z_OK;
}

std::uint64_t GzipStream::compressed_bytes_read() const { return state_->compressed_read; }

GzipStream::~GzipStream() {
  if (state_->initialised) inflateEnd(&state_->zlib);
}

std::expected<std::span<const char>, std::string> GzipStream::read() {
  State& s = *state_;
  if (!s.initialised) return std::unexpected(std::string("无法初始化 gzip 解压"));
  while (!s.stream_ended) {
    if (s.zlib.avail_in == 0 && !s.input_ended) {
      if (auto refilled = s.refill(); !refilled) return std::unexpected(refilled.error());
    }
    if (s.member_ended) {
      // Another member may follow; the end of the file after a checked member ends the stream.
      if (s.zlib.avail_in == 0 && s.input_ended) {
        s.stream_ended = true;
        break;
      }
      // inflateReset keeps the window settings and expects a fresh header, so concatenated members
      // decompress as one stream, while trailing bytes that are not a gzip header fail inside
      // inflate.
      inflateReset(&s.zlib);
      s.member_ended = false;
    }
    // Input ran out inside a member, so the file was truncated.
    if (s.zlib.avail_in == 0 && s.input_ended) return std::unexpected(std::string("gzip 数据不完整"));

    s.zlib.next_out = reinterpret_cast<Bytef*>(s.output.data());
    s.zlib.avail_out = static_cast<uInt>(s.output.size());
    const int result = inflate(&s.zlib, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      s.member_ended = true;
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
      return std::unexpected(s.zlib_error(result));
    }
    const std::size_t produced = s.output.size() - s.zlib.avail_out;
    // A pass that produced nothing, such as one that only consumed a header, loops for more
    // instead of returning an empty span, which would signal the end.
    if (produced > 0) return std::span<const char>(s.output.data(), produced);
  }
  return std::span<const char>{};
}

}  // namespace vantrel::install
