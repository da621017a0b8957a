/*
 * Owns an exclusively created scratch file: create opens it, moves hand path and descriptor over,
 * and remove, run by the destructor and before move assignment, closes then deletes.
 */
#include "platform/scratch_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace vantrel::platform {

std::expected<ScratchFile, std::error_code> ScratchFile::create(std::filesystem::path path) {
  // O_EXCL with O_NOFOLLOW makes any existing name, a symbolic link included, fail instead of
  // being opened.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::system_category()));
  return ScratchFile(std::move(path), UniqueFd(fd));
}

// Emptying the source's path makes its own remove() skip deletion, so only the new owner deletes.
ScratchFile::ScratchFile(ScratchFile&& other) noexcept
    : path_(std::exchange(other.path_, {})), fd_(std::move(other.fd_)) {}

ScratchFile& ScratchFile::operator=(ScratchFile&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, {});
    fd_ = std::move(other.fd_);
  }
  return *this;
}

ScratchFile::~ScratchFile() { remove(); }

void ScratchFile::remove() noexcept {
  fd_.reset();
  if (!path_.empty()) remove_file_quietly(std::exchange(path_, {}));
}

std::string ScratchFile::read_prefix(std::size_t max_bytes) const {
  std::string bytes;
  char buffer[64 * 1024];
  while (bytes.size() < max_bytes) {
    const std::size_t want = std::min(sizeof buffer, max_bytes - bytes.size());
    // Reading at offset bytes.size() ignores the shared descriptor offset; EINTR retries, other
    // errors give empty.
    const ssize_t n = ::pread(fd_.get(), buffer, want, static_cast<off_t>(bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {};
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

void remove_file_quietly(const std::filesystem::path& path) noexcept {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace vantrel::platform
