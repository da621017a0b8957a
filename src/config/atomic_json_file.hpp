#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_io.hpp"

namespace vantrel::config {

// The counter of one kind of file's temporary names: one per kind for the whole process, starting at 0,
// owned by the module that writes that kind of file.
using TempNameCounter = std::atomic<std::uint64_t>;

// The target's name, ".", the process id, "-", the nanoseconds since 1970, "-", the counter, ".tmp".
std::string temp_file_name(std::string_view target_name, std::uint64_t pid, std::uint64_t unix_ns,
                           std::uint64_t counter);

// What a temporary name begins with: the target's file name (the configuration file), or that name and a
// dot (the credential and discovery files), which puts two dots before the process id. The start-up
// clean-up matches both.
enum class TempNameStem { FileName, FileNameAndDot };

// Writes `contents` to a new temporary file beside `target` (created exclusively, mode 0600, links not
// followed; named with the next value of `counter`), flushes it to disk, moves it over the target (three
// tries, 20 ms apart) and flushes the directory. Creates missing parent directories. A reader sees the
// old file or the new one, never a mixture; on failure the old file is untouched, the temporary file is
// removed and the operating system's text of the failed step is returned. On success gives the stamp of
// the file now in place. `target` must name a file.
std::expected<platform::FileStamp, std::string> write_file_atomically(const std::filesystem::path& target,
                                                                      std::string_view contents,
                                                                      TempNameCounter& counter,
                                                                      TempNameStem stem = TempNameStem::FileName);

// Makes the contents by handing them, piece by piece and in order, to the function it is given.
using ContentsWriter = std::function<void(const std::function<void(std::string_view piece)>& put)>;

// The same with contents made while they are written, so that they need not be held whole first.
std::expected<platform::FileStamp, std::string> write_file_atomically(const std::filesystem::path& target,
                                                                      const ContentsWriter& contents,
                                                                      TempNameCounter& counter,
                                                                      TempNameStem stem = TempNameStem::FileName);

// Deletes the temporary files an interrupted write left in `dir`: names that begin with one of
// `file_names` and a dot and end with ".tmp". Failures are ignored.
void remove_json_temp_leftovers(const std::filesystem::path& dir, std::span<const std::string_view> file_names);

}  // namespace vantrel::config
