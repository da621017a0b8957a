#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

namespace vantrel::install {

// Decompresses a gzip file read from a descriptor (not owned), checking every member's CRC-32 and
// length trailer, which the archive library does not. Concatenated members are one stream; anything
// else after a member is an error, and so is an end of file inside one.
class GzipStream {
 public:
  explicit GzipStream(int fd);
  ~GzipStream();
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;

  // The next decompressed bytes (valid until the next call); an empty span at the end of the checked
  // stream; or the reason the stream is damaged.
  std::expected<std::span<const char>, std::string> read();

  // The compressed bytes taken from the file so far.
  std::uint64_t compressed_bytes_read() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vantrel::install
