/*
 * Installs the fake scrcpy program under chosen names with a JSON script beside it and reads the
 * runs it records, one JSON object per line. It can also wait for, or kill, the grandchild process
 * that a run recorded, checking the recorded start time so that a reused pid is left alone.
 */
#include "support/fake_scrcpy.hpp"

#include <signal.h>

#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "support/eventually.hpp"
#include "support/process_identity.hpp"

namespace vantrel::testing {

// The path is fixed at build time by the VANTREL_FAKE_SCRCPY definition.
std::filesystem::path fake_scrcpy_binary() { return VANTREL_FAKE_SCRCPY; }

std::filesystem::path install_fake_program(const std::filesystem::path& dir, std::string_view name,
                                           const nlohmann::json& script) {
  std::filesystem::create_directories(dir);
  auto program = dir / std::string(name);
  // create_symlink throws when the name already exists in dir, so each name can be installed only
  // once per directory.
  std::filesystem::create_symlink(fake_scrcpy_binary(), program);
  // The temporary stream writes the script and closes at the end of the statement, after the link
  // exists.
  std::ofstream(dir / (std::string(name) + ".json")) << script.dump();
  return program;
}

std::vector<nlohmann::json> read_fake_runs(const std::filesystem::path& record_file) {
  std::vector<nlohmann::json> runs;
  std::ifstream in(record_file);
  std::string line;
  while (std::getline(in, line)) {
    // Parsing without exceptions skips lines that are not valid JSON, such as a line still being
    // written.
    auto run = nlohmann::json::parse(line, nullptr, false);
    if (!run.is_discarded()) runs.push_back(std::move(run));
  }
  return runs;
}

std::vector<nlohmann::json> wait_for_fake_runs(const std::filesystem::path& record_file, std::size_t count,
                                               std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto runs = read_fake_runs(record_file);
    // Returns whatever was read when the deadline passes, which may be fewer than count runs.
    if (runs.size() >= count || std::chrono::steady_clock::now() >= deadline) return runs;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

namespace {

struct RecordedGrandchild {
  pid_t pid = 0;
  std::string start_time;
};

std::optional<RecordedGrandchild> recorded_grandchild(const nlohmann::json& run) {
  // Both keys must be present; a run with only one counts as having no grandchild.
  if (!run.contains("grandchildPid") || !run.contains("grandchildStartTime")) return std::nullopt;
  return RecordedGrandchild{run["grandchildPid"].get<pid_t>(), run["grandchildStartTime"].get<std::string>()};
}

}  // namespace

bool recorded_grandchild_ends(const nlohmann::json& run, std::chrono::milliseconds limit) {
  const auto grandchild = recorded_grandchild(run);
  return grandchild &&
         eventually([&] { return !process_remains(grandchild->pid, grandchild->start_time); }, limit);
}

void kill_recorded_grandchild(const nlohmann::json& run) {
  if (const auto grandchild = recorded_grandchild(run)) {
    // SIGKILL is sent only if the pid still names a process with the recorded start time.
    signal_if(grandchild->pid, SIGKILL, [&] { return process_remains(grandchild->pid, grandchild->start_time); });
  }
}

}  // namespace vantrel::testing
