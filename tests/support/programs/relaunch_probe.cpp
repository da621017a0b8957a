// Stands in for a relaunched program: `relaunch_probe <report file> <arguments...>` waits for its
// predecessor exactly as the program's entry does (--relaunch-after), then writes the report
// {"args": [...], "predecessorRunning": bool, "exitCode": n} and ends with that exit code.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/relaunch_wait.hpp"

namespace {

// Ended processes that nobody has reaped yet still have an entry, in state Z.
bool is_running(std::uint32_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const auto name_end = text.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= text.size()) return false;
  const char state = text[name_end + 2];
  return state != 'Z' && state != 'X';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::filesystem::path report = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  const int exit_code = vantrel::app::relaunch_gate(args).value_or(0);
  const auto predecessor = vantrel::app::relaunch_predecessor(args);

  const nlohmann::json written{{"args", args},
                               {"predecessorRunning", predecessor && is_running(*predecessor)},
                               {"exitCode", exit_code}};
  const auto partial = report.string() + ".partial";
  {
    std::ofstream out(partial);
    out << written.dump();
  }
  std::filesystem::rename(partial, report);
  return exit_code;
}
