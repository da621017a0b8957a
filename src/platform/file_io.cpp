/*
 * Thin POSIX wrappers for file work. UniqueFd owns one descriptor and closes it on every path, and
 * the free functions open, write, sync, rename, stamp and read files through it. Failures come
 * back as std::error_code built from errno instead of exceptions. Each open uses O_CLOEXEC, so
 * spawned children never inherit these descriptors. Reading takes its stamp from fstat on the
 * descriptor it reads, so the bytes and the stamp describe one file even if the name is replaced
 * meanwhile.
 */
#include "platform/file_io.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace vantrel::platform {

namespace {

// Must run right after the failing call, before anything else can overwrite errno.
std::error_code last_error() { return {errno, std::system_category()}; }

}  // namespace

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd::UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

// Self-move changes nothing. Otherwise the held descriptor is closed first, and other is left
// holding -1.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void UniqueFd::reset(int fd) {
  // Resetting to the descriptor already held keeps it open, instead of closing the value just
  // stored.
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

// The caller now owns the returned descriptor; this object holds -1 and closes nothing on
// destruction.
int UniqueFd::release() { return std::exchange(fd_, -1); }

std::error_code UniqueFd::close() {
  if (fd_ < 0) return {};
  // The descriptor is gone after close whatever it reports, so it is never closed twice.
  const int fd = std::exchange(fd_, -1);
  // An interrupted close is not reported as an error; any other failure is returned with its
  // errno.
  if (::close(fd) != 0 && errno != EINTR) return last_error();
  return {};
}

std::expected<UniqueFd, std::error_code> create_new_private_file(const std::filesystem::path& path) {
  // O_EXCL with O_CREAT and O_NOFOLLOW makes an existing name, a dangling link included, fail with
  // EEXIST or ELOOP. The umask can narrow the 0600 mode further.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return std::unexpected(last_error());
  return UniqueFd(fd);
}

std::error_code write_all(const UniqueFd& file, std::string_view bytes) {
  while (!bytes.empty()) {
    // write may take fewer bytes than offered, so the loop resumes after what was written and
    // retries on EINTR. Empty input writes nothing and succeeds.
    const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::error_code sync_file(const UniqueFd& file) {
  if (::fsync(file.get()) != 0) return last_error();
  return {};
}

std::error_code sync_file_at(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open from hanging when the path names a FIFO. O_NOFOLLOW makes a link
  // fail instead of syncing its target.
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) return last_error();
  return sync_file(file);
}

std::error_code sync_directory(const std::filesystem::path& dir) {
  // An empty path would make open fail, so it becomes ".".
  UniqueFd handle(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!handle.valid()) return last_error();
  if (::fsync(handle.get()) != 0) return last_error();
  return {};
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  // Both a failed removal and a missing file are ignored alike.
  std::filesystem::remove(path, ignored);
}

std::error_code rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  // std::rename replaces an existing `to` atomically when both names are on one filesystem; across
  // filesystems it fails with EXDEV.
  if (std::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

std::error_code rename_file_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  // renameat2 with RENAME_NOREPLACE is Linux-specific. An existing `to` gives EEXIST, and a
  // filesystem without support for the flag gives EINVAL.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) return last_error();
  return {};
}

namespace {

FileStamp stamp_of(const struct stat& info) {
  // The modification time is folded into nanoseconds. For example, tv_sec 2 and tv_nsec 500 give
  // 2000000500.
  return FileStamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                   static_cast<std::uint64_t>(info.st_size),
                   static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

}  // namespace

std::expected<FileStamp, std::error_code> file_stamp(const UniqueFd& file) {
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(last_error());
  return stamp_of(info);
}

std::expected<FileStamp, std::error_code> regular_file_stamp(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::unexpected(last_error());
  // lstat reports a symlink as itself, so a link is refused with invalid_argument like any other
  // non-regular file.
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  return stamp_of(info);
}

std::expected<StampedContents, std::error_code> read_whole_file_stamped(const std::filesystem::path& path,
                                                                        std::uint64_t max_size) {
  // Non-blocking and regular files only: a FIFO or a device such as /dev/zero in the file's place must
  // neither hang the reader nor fill its memory.
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) return std::unexpected(last_error());
  struct stat info {};
  // fstat runs on the open descriptor rather than on the path, so the type check, the size check
  // and the stamp all concern the very file being read.
  if (::fstat(file.get(), &info) != 0) return std::unexpected(last_error());
  if (S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  const auto too_large = std::make_error_code(std::errc::file_too_large);
  // Checked before any read, so an oversized file costs no reading. The limit is inclusive: a file
  // of exactly max_size bytes is read.
  if (static_cast<std::uint64_t>(info.st_size) > max_size) return std::unexpected(too_large);
  StampedContents read{{}, stamp_of(info)};
  std::string& contents = read.bytes;
  // A file that reports size 0 skips the reservation but is still read until end of file.
  if (info.st_size > 0) contents.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[64 * 1024];
  while (true) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (got == 0) break;
    // A file that grows while it is read is held to the same limit.
    if (contents.size() + static_cast<std::size_t>(got) > max_size) return std::unexpected(too_large);
    contents.append(buffer, static_cast<std::size_t>(got));
  }
  return read;
}

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path,
                                                            std::uint64_t max_size) {
  auto read = read_whole_file_stamped(path, max_size);
  if (!read) return std::unexpected(read.error());
  // Moves the bytes out and drops the stamp.
  return std::move(read->bytes);
}

std::string error_text(const std::error_code& error) { return error.message(); }

// The errno value is wrapped in system_category, giving the same message as the error_code form.
std::string error_text(int error_number) { return error_text(std::error_code(error_number, std::system_category())); }

}  // namespace vantrel::platform
