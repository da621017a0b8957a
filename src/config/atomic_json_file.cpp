/*
 * Puts a file in place as a whole: the contents go to a new temporary file beside the target,
 * which is flushed, stamped and closed, then renamed over the target, with a few retries, and the
 * directory is flushed. The string overload wraps its text in a ContentsWriter and takes the same
 * path. Each kind of file passes its own process-wide counter, so two writes in one process never
 * pick the same temporary name. The start-up clean-up removes temporary files that an interrupted
 * write left behind.
 */
#include "config/atomic_json_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <new>
#include <thread>

#include <fmt/format.h>

#include "platform/clock.hpp"
#include "platform/directory_entries.hpp"
#include "platform/file_io.hpp"

namespace vantrel::config {

namespace {

using namespace std::chrono_literals;

// At most three renames, with two pauses between them, so at most 40 ms of waiting.
constexpr int kRenameTries = 3;
constexpr auto kRenamePause = 20ms;

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

// For example, target "config.json", pid 42, unix_ns 5 and counter 0 give
// "config.json.42-5-0.tmp"; the stem "cred.json." gives "cred.json..42-5-0.tmp".
std::string temp_file_name(std::string_view target_name, std::uint64_t pid, std::uint64_t unix_ns,
                           std::uint64_t counter) {
  return fmt::format("{}.{}-{}-{}.tmp", target_name, pid, unix_ns, counter);
}

std::expected<platform::FileStamp, std::string> write_file_atomically(const std::filesystem::path& target,
                                                                      std::string_view contents,
                                                                      TempNameCounter& counter, TempNameStem stem) {
  // The lambda holds only a view of `contents`, which is enough because the write is finished
  // before this call returns.
  return write_file_atomically(
      target, [contents](const std::function<void(std::string_view)>& put) { put(contents); }, counter, stem);
}

std::expected<platform::FileStamp, std::string> write_file_atomically(const std::filesystem::path& target,
                                                                      const ContentsWriter& contents,
                                                                      TempNameCounter& counter, TempNameStem stem) {
  // A target such as "dir/" has no file name to write, so the call fails at once with EINVAL.
  if (!target.has_filename()) return std::unexpected(platform::error_text(EINVAL));
  const std::filesystem::path dir = target.parent_path();
  // A bare file name has an empty parent, so the temporary file lands in the current directory,
  // beside the target.
  if (!dir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) return std::unexpected(platform::error_text(error));
  }

  std::string temp_stem = target.filename().string();
  if (stem == TempNameStem::FileNameAndDot) temp_stem += '.';
  // The pid keeps processes apart, and the counter keeps apart two writes of one process in the
  // same nanosecond.
  const std::filesystem::path temp = dir / temp_file_name(temp_stem, static_cast<std::uint64_t>(::getpid()),
                                                          platform::now_unix_ns(), counter.fetch_add(1));

  auto file = platform::create_new_private_file(temp);
  if (!file) return std::unexpected(platform::error_text(file.error()));
  std::error_code error;
  // When building the contents runs out of memory, that becomes an ordinary error, so the
  // temporary file is still removed below.
  try {
    // After the first failure the rest is not written.
    contents([&](std::string_view piece) {
      if (!error) error = platform::write_all(*file, piece);
    });
  } catch (const std::bad_alloc&) {
    error = std::make_error_code(std::errc::not_enough_memory);
  }
  // The data must be on disk before the rename makes the target name point to it, or a crash could
  // leave a target with no contents.
  if (!error) error = platform::sync_file(*file);
  platform::FileStamp stamp;
  if (!error) {
    // The stamp is taken from the open file, so it describes exactly the bytes that were written;
    // the rename keeps the same file, so the stamp still holds once it is at the target.
    if (auto taken = platform::file_stamp(*file)) {
      stamp = *taken;
    } else {
      error = taken.error();
    }
  }
  if (!error) error = file->close();
  if (error) {
    file->close();
    remove_quietly(temp);
    return std::unexpected(platform::error_text(error));
  }

  for (int attempt = 1; attempt <= kRenameTries; ++attempt) {
    error = platform::rename_file(temp, target);
    if (!error) {
      // Makes the rename itself durable; the new file is in place either way.
      platform::sync_directory(dir);
      return stamp;
    }
    // There is no pause after the last try; the failure is reported at once.
    if (attempt < kRenameTries) std::this_thread::sleep_for(kRenamePause);
  }
  // Only the last rename error is reported, and the target still holds its old file.
  remove_quietly(temp);
  return std::unexpected(platform::error_text(error));
}

void remove_json_temp_leftovers(const std::filesystem::path& dir, std::span<const std::string_view> file_names) {
  // A listing that fails part-way ends the clean-up; it must never end the start-up.
  (void)platform::for_each_directory_entry(dir, [&](const std::filesystem::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".tmp")) return;
    for (const std::string_view file_name : file_names) {
      std::error_code status_error;
      // For "config.json", "config.json.42-5-0.tmp" matches, but "config.jsonx.tmp" does not,
      // because the character after the prefix must be a dot. A double-dot name such as
      // "cred.json..42-5-0.tmp" matches "cred.json" in the same way.
      if (name.starts_with(file_name) && name.size() > file_name.size() && name[file_name.size()] == '.' &&
          !entry.is_directory(status_error)) {
        remove_quietly(entry.path());
        // Once one name matches, the entry is removed and the remaining names are not checked.
        return;
      }
    }
  });
}

}  // namespace vantrel::config
