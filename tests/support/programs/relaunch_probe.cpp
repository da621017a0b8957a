// Stands in for a relaunched program: `relaunch_probe <report file> <arguments...>` waits for its
// predecessor exactly as the program's entry does (--relaunch-after), then writes the report
// {"args": [...], "predecessorRunning": bool, "exitCode": n} and ends with that exit code.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/relaunch_wait.hpp"

namespace {

// The start time (in clock ticks since boot) of the process with that id while it runs; nothing once it
// has ended (an ended process nobody has reaped yet is in state Z). Taken before the wait and compared
// after it, so that a process given the id meanwhile is not taken for the predecessor.
std::optional<std::string> start_time_of(std::uint32_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return std::nullopt;
  const auto name_end = text.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream after_name(text.substr(name_end + 1));
  std::vector<std::string> fields;
  for (std::string field; after_name >> field;) fields.push_back(field);
  if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X") return std::nullopt;
  return fields[19];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::filesystem::path report = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  const auto predecessor = vantrel::app::relaunch_predecessor(args);
  const auto predecessor_started = predecessor ? start_time_of(*predecessor) : std::nullopt;
  const int exit_code = vantrel::app::relaunch_gate(args).value_or(0);
  const bool predecessor_running = predecessor_started && start_time_of(*predecessor) == predecessor_started;

  const nlohmann::json written{{"args", args}, {"predecessorRunning", predecessor_running}, {"exitCode", exit_code}};
  const auto partial = report.string() + ".partial";
  {
    std::ofstream out(partial);
    out << written.dump();
  }
  std::filesystem::rename(partial, report);
  return exit_code;
}
