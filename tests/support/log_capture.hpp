#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::testing {

// The daily log of this test process, written into one temp directory for the whole process (the
// logger is initialised once per process). Gives the lines ("[LEVEL] [target] message") logged since
// the capture was made, so tests that share a process do not see each other's lines.
// The directory the program's log writes to in this test process, the logger started there on first use.
const std::filesystem::path& process_log_dir();

class LogCapture {
 public:
  LogCapture();
  std::vector<std::string> lines() const;
  // Every captured line joined with "\n", for searching.
  std::string text() const;

 private:
  std::size_t skip_ = 0;
};

}  // namespace vantrel::testing
