/*
 * Gives each test only the lines logged since its capture was made. The constructor counts the
 * lines the shared process log already holds, and every read skips that many. The log directory is
 * one static temp directory per process.
 */
#include "support/log_capture.hpp"

#include <optional>

#include "config/logger.hpp"
#include "support/log_lines.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::testing {

const std::filesystem::path& process_log_dir() {
  static const TempDir dir;
  static const std::filesystem::path logs = dir / "logs";
  config::init_logger(logs, std::nullopt);
  return logs;
}

LogCapture::LogCapture() : skip_(logged_lines(process_log_dir()).size()) {}

std::vector<std::string> LogCapture::lines() const {
  auto all = logged_lines(process_log_dir());
  // If the log holds no more lines than were skipped, nothing new was logged, so the result is
  // empty.
  if (skip_ >= all.size()) return {};
  return {all.begin() + static_cast<std::ptrdiff_t>(skip_), all.end()};
}

std::string LogCapture::text() const {
  std::string joined;
  for (const auto& line : lines()) {
    joined += line;
    joined += '\n';
  }
  return joined;
}

}  // namespace vantrel::testing
