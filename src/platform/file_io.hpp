#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace vantrel::platform {

// An open file descriptor, closed on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept;
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }
  // Closes the held descriptor (if any) and holds `fd` instead.
  void reset(int fd = -1);
  // Gives up ownership without closing.
  int release();
  // Closes now and reports what close said (a late write error can surface here).
  std::error_code close();

 private:
  int fd_ = -1;
};

// Creates a new file for writing with mode 0600; fails when anything, a link included, already has that
// name, so a planted link can never redirect the write.
std::expected<UniqueFd, std::error_code> create_new_private_file(const std::filesystem::path& path);

std::error_code write_all(const UniqueFd& file, std::string_view bytes);
// Flushes the file's data and metadata to the disk.
std::error_code sync_file(const UniqueFd& file);
// The same for a file written by someone else (a copy), opened for reading to that end.
std::error_code sync_file_at(const std::filesystem::path& path);
// Flushes a directory, making a rename inside it durable. An empty path is the current directory, the
// parent of a bare file name.
std::error_code sync_directory(const std::filesystem::path& dir);
// Removes a file that is no longer needed; one that cannot be removed is left for a later clean-up.
void remove_quietly(const std::filesystem::path& path);

// Replaces `to` with `from` in one step.
std::error_code rename_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Moves `from` to `to` in one step unless something has that name (file_exists).
std::error_code rename_file_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// What tells one version of a file from another without reading it: which file it is, its size and
// its modification time.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;

  bool operator==(const FileStamp&) const = default;
};

std::expected<FileStamp, std::error_code> file_stamp(const UniqueFd& file);
// Of the regular file at path itself (a link is not followed); an error for anything else.
std::expected<FileStamp, std::error_code> regular_file_stamp(const std::filesystem::path& path);

struct StampedContents {
  std::string bytes;
  FileStamp stamp;  // taken before reading: a file changed meanwhile no longer matches it
};

inline constexpr std::uint64_t kNoSizeLimit = UINT64_MAX;

// The whole content of a regular file; anything else (a directory, a FIFO, a device) is an error, and so
// is a file of more than max_size bytes (file_too_large), which is not read at all.
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path,
                                                            std::uint64_t max_size = kNoSizeLimit);
std::expected<StampedContents, std::error_code> read_whole_file_stamped(const std::filesystem::path& path,
                                                                        std::uint64_t max_size = kNoSizeLimit);

// The operating system's text for an error, or for an errno value.
std::string error_text(const std::error_code& error);
std::string error_text(int error_number);

}  // namespace vantrel::platform
