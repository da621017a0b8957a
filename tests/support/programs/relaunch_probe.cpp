// Stands in for a relaunched program: `relaunch_probe <report file> <arguments...>` waits for its
// predecessor exactly as the program's entry does (--relaunch-after), then writes the report
// {"args": [...], "predecessorRunning": bool, "exitCode": n} and ends with that exit code.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/relaunch_wait.hpp"
#include "support/process_identity.hpp"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::filesystem::path report = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  const auto predecessor = vantrel::app::relaunch_predecessor(args);
  // Taken before the wait and compared after it, so that a process given the id meanwhile is not taken
  // for the predecessor.
  const auto predecessor_started =
      predecessor ? vantrel::testing::start_time_of(static_cast<pid_t>(*predecessor)) : std::nullopt;
  const int exit_code = vantrel::app::relaunch_gate(args).value_or(0);
  const bool predecessor_running =
      predecessor_started && vantrel::testing::process_remains(static_cast<pid_t>(*predecessor), *predecessor_started);

  const nlohmann::json written{{"args", args}, {"predecessorRunning", predecessor_running}, {"exitCode", exit_code}};
  const auto partial = report.string() + ".partial";
  {
    std::ofstream out(partial);
    out << written.dump();
  }
  std::filesystem::rename(partial, report);
  return exit_code;
}
