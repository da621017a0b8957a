#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vantrel::config {

// The JSON files written through a temporary file; each kind counts its own temporary names.
enum class JsonFileKind { Config, ExternalControl, Discovery };

// "config.json", "external-control.json", "tovu-local.json".
std::string_view json_file_name(JsonFileKind kind);

// The target's name, ".", the process id, "-", the nanoseconds since 1970, "-", the counter, ".tmp".
std::string temp_file_name(std::string_view target_name, std::uint64_t pid, std::uint64_t unix_ns,
                           std::uint64_t counter);

// Writes `contents` to a new temporary file beside `target` (created exclusively, mode 0600, links not
// followed), flushes it to disk, moves it over the target (three tries, 20 ms apart) and flushes the
// directory. Creates missing parent directories. A reader sees the old file or the new one, never a
// mixture; on failure the old file is untouched, the temporary file is removed and the operating
// system's text of the failed step is returned.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target, std::string_view contents,
                                                       JsonFileKind kind);

// Deletes the temporary files an interrupted write left in `dir`: names that begin with one of the three
// file names and a dot and end with ".tmp". Failures are ignored.
void remove_json_temp_leftovers(const std::filesystem::path& dir);

}  // namespace vantrel::config
