/*
 * Starts real processes that keep a file in use, and returns only once /proc shows that hold, so a
 * test can rely on it at once. Both factories go through spawn, which discards the child's output,
 * and then poll wait_until_held. running_from also waits for the fake program to write its run
 * record into a scratch directory that the holder keeps alive.
 */
#include "support/holding_process.hpp"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/fake_scrcpy.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

platform::Child spawn(platform::SpawnOptions options) {
  options.stdout_to = platform::OutputTarget::null_device();
  options.stderr_to = platform::OutputTarget::null_device();
  auto child = platform::Child::spawn(options);
  if (!child) throw std::runtime_error("cannot start " + options.program.string() + ": " + child.error());
  return std::move(*child);
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code error;
  // The error_code overload turns a vanished /proc entry or a missing file into false instead of
  // an exception.
  return fs::equivalent(a, b, error);
}

// Waits until the process shows the file as open or as its program.
void wait_until_held(int pid, const fs::path& file, bool as_program) {
  const fs::path process = fs::path("/proc") / std::to_string(pid);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    if (as_program) {
      // /proc/<pid>/exe resolves to the file the process image was mapped from.
      if (same_file(process / "exe", file)) return;
    } else {
      // Errors end the scan quietly, because descriptors may close or the process may exit while
      // the directory is read; the outer loop retries after the sleep.
      for (fs::directory_iterator it(process / "fd", error); !error && it != fs::directory_iterator(); it.increment(error)) {
        if (same_file(it->path(), file)) return;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("process " + std::to_string(pid) + " never held " + file.string());
}

void wait_until_recorded(const fs::path& record) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    // On error, file_size returns (uintmax_t)-1, which is above zero, so the error has to be
    // checked as well.
    if (fs::file_size(record, error) > 0 && !error) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("the program never recorded its run in " + record.string());
}

}  // namespace

HoldingProcess HoldingProcess::holding_open(const fs::path& file) {
  platform::SpawnOptions options;
  options.program = "/usr/bin/tail";
  options.args = {"-f", file.string()};
  HoldingProcess holder(spawn(options));
  wait_until_held(holder.pid(), file, false);
  return holder;
}

HoldingProcess HoldingProcess::running_from(const fs::path& program) {
  fs::copy_file(fake_scrcpy_binary(), program, fs::copy_options::overwrite_existing);
  // This replaces every permission bit with owner read, write and execute.
  fs::permissions(program, fs::perms::owner_all);
  // The program records its run once it has read and closed its script; the record lies in a directory
  // of its own, so afterwards the image is all the program holds near the directory under test.
  auto scratch = std::make_unique<TempDir>();
  const fs::path record = *scratch / "runs";
  nlohmann::json script = {{"default", {{"stayMs", -1}}}, {"record", record.string()}};
  // The fake program's script is the program path with ".json" appended.
  std::ofstream(program.string() + ".json") << script.dump();
  platform::SpawnOptions options;
  options.program = program;
  HoldingProcess holder(spawn(options));
  // Moved in before the waits, so if one of them throws, the child is killed and the scratch
  // directory is removed after it.
  holder.scratch_ = std::move(scratch);
  wait_until_held(holder.pid(), program, true);
  wait_until_recorded(record);
  return holder;
}

}  // namespace vantrel::testing
