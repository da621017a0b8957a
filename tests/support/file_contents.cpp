/*
 * Reads and writes whole files in binary mode, so no newline translation changes the bytes, and
 * lists a directory's entry names in sorted order.
 */
#include "support/file_contents.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace vantrel::testing {

std::string read_file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> sorted_names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  // directory_iterator yields entries in no set order, hence the sort; this overload throws
  // filesystem_error when the directory cannot be opened.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

}  // namespace vantrel::testing
