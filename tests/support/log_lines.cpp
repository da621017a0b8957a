#include "support/log_lines.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "config/daily_log_writer.hpp"

namespace vantrel::testing {

// Collects the lines of every day file in a log directory, in path order, and cuts the time stamp
// off each line.
std::vector<std::string> logged_lines(const std::filesystem::path& log_dir) {
  // "YYYY-MM-DD hh:mm:ss.mmm " is 10 + 1 + 12 + 1 = 24 characters.
  constexpr std::size_t kStampLength = 24;
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // With the error_code overload, a missing directory yields no lines instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(log_dir, error)) {
    if (config::parse_day_file_name(entry.path().filename().string())) files.push_back(entry.path());
  }
  std::ranges::sort(files);
  std::vector<std::string> lines;
  for (const auto& file : files) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      // Lines no longer than the stamp are kept whole.
      lines.push_back(line.size() > kStampLength ? line.substr(kStampLength) : line);
    }
  }
  return lines;
}

}  // namespace vantrel::testing
