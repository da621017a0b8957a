#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/file_io.hpp"

namespace vantrel::platform {

// A short-lived file of this program's own: created exclusively with mode 0600 (an existing name, a
// planted link included, is an error), open for reading and writing, and removed with the object,
// whatever happened in between.
class ScratchFile {
 public:
  static std::expected<ScratchFile, std::error_code> create(std::filesystem::path path);

  ScratchFile(ScratchFile&& other) noexcept;
  ScratchFile& operator=(ScratchFile&& other) noexcept;
  ~ScratchFile();

  const std::filesystem::path& path() const { return path_; }
  const UniqueFd& fd() const { return fd_; }

  // Up to max_bytes from the start of the file, whatever the descriptor's offset (a child writing through
  // a duplicate moves it); empty when reading fails.
  std::string read_prefix(std::size_t max_bytes) const;

 private:
  ScratchFile(std::filesystem::path path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
  void remove() noexcept;

  std::filesystem::path path_;  // empty once moved from
  UniqueFd fd_;
};

// Deletes the file, ignoring every error.
void remove_file_quietly(const std::filesystem::path& path) noexcept;

}  // namespace vantrel::platform
