#pragma once

// Real processes that hold files, for the tests of what the runtime install may replace.

#include <filesystem>
#include <memory>

#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::testing {

class HoldingProcess {
 public:
  // `tail -f` with the file open for reading.
  static HoldingProcess holding_open(const std::filesystem::path& file);
  // A copy of the fake scrcpy program written to `program` and run from there until killed, so that
  // its image is mapped from that file (and not held through a descriptor).
  static HoldingProcess running_from(const std::filesystem::path& program);

  int pid() const { return child_.pid(); }

 private:
  explicit HoldingProcess(platform::Child child) : child_(std::move(child)) {}
  std::unique_ptr<TempDir> scratch_;  // outlives the child, which may still write there
  platform::Child child_;              // killed on destruction
};

}  // namespace vantrel::testing
