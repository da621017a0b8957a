#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::testing {

// The file's bytes; empty when it cannot be read.
std::string read_file_bytes(const std::filesystem::path& path);
// Creates or replaces the file with exactly these bytes.
void write_file_bytes(const std::filesystem::path& path, std::string_view bytes);
// The names of a directory's entries, sorted.
std::vector<std::string> sorted_names_in(const std::filesystem::path& dir);

}  // namespace vantrel::testing
