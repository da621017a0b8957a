// A scriptable stand-in for scrcpy (and, installed under another name, for adb) that tests really run.
//
// The script is the JSON file named by FAKE_SCRCPY_SCRIPT, else the file next to the program named
// after it with ".json" appended (argv[0] + ".json"). Without a script the program exits with 0.
//
// {
//   "record": "/path/runs.jsonl",   one JSON line per run: argv, cwd, env, stdin kind, open
//                                    descriptors, pid and process group (and the input read, when the
//                                    behaviour reads its standard input)
//   "modes": {"--version": {...}},  the first key found among the arguments picks the behaviour
//   "default": {...}                 the behaviour otherwise
// }
// A behaviour: "stdout"/"stderr" (lines), "stdoutHex" (raw bytes, hex-coded, after the lines), "stdoutBytes" (that many more bytes on standard output, in
// lines of "x"), "readStdin" (true: read standard input to its end first and record it as "stdinText"),
// "exitCode", "stayMs" (wait before exiting; -1 waits for a signal), "onTerm" ("obey":
// the default action, "trap": ignored, "exit": exit with "termExitCode", "note": print the line
// "SIGTERM" on standard output for each one received and go on), "grandchildStayMs" (a
// grandchild in our process group keeps the outputs open for that long; its pid and start time are
// recorded, the start time read while it is surely ours as we have not reaped it),
// "leaveGroup" (true: move into the parent's process group after the grandchild was started, so a kill
// of our own group misses us).

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/process_identity.hpp"

extern char** environ;

namespace {

using nlohmann::json;

volatile sig_atomic_t term_exit_code = 0;

void exit_on_term(int) { _exit(term_exit_code); }

void note_term(int) {
  static const char kLine[] = "SIGTERM\n";
  (void)!::write(STDOUT_FILENO, kLine, sizeof(kLine) - 1);
}

void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

json read_script(const char* argv0) {
  std::string path;
  if (const char* named = std::getenv("FAKE_SCRCPY_SCRIPT"); named != nullptr && *named != '\0') {
    path = named;
  } else {
    path = std::string(argv0) + ".json";
  }
  std::ifstream in(path);
  if (!in) return json::object();
  return json::parse(in, nullptr, false);
}

std::string stdin_kind() {
  struct stat in_stat{};
  struct stat null_stat{};
  if (::fstat(STDIN_FILENO, &in_stat) != 0) return "closed";
  if (::stat("/dev/null", &null_stat) == 0 && in_stat.st_rdev == null_stat.st_rdev && S_ISCHR(in_stat.st_mode)) {
    return "null";
  }
  return "other";
}

std::vector<int> open_descriptors() {
  std::vector<int> fds;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return fds;
  int own = ::dirfd(dir);
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    int fd = std::atoi(entry->d_name);
    if (fd != own) fds.push_back(fd);
  }
  ::closedir(dir);
  return fds;
}

std::string read_standard_input() {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

void record_run(const json& script, int argc, char** argv, pid_t grandchild, const std::string* input) {
  if (!script.contains("record")) return;
  json entry;
  entry["argv0"] = argv[0];
  entry["argv"] = json::array();
  for (int i = 1; i < argc; ++i) entry["argv"].push_back(argv[i]);
  char cwd[4096];
  entry["cwd"] = ::getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) : std::string();
  entry["env"] = json::object();
  for (char** e = environ; *e != nullptr; ++e) {
    std::string text(*e);
    auto eq = text.find('=');
    if (eq != std::string::npos) entry["env"][text.substr(0, eq)] = text.substr(eq + 1);
  }
  entry["stdin"] = stdin_kind();
  if (input != nullptr) entry["stdinText"] = *input;
  entry["fds"] = open_descriptors();
  entry["pid"] = ::getpid();
  entry["pgid"] = ::getpgrp();
  if (grandchild > 0) {
    entry["grandchildPid"] = grandchild;
    entry["grandchildStartTime"] = vantrel::testing::start_time_of(grandchild).value_or("");
  }
  std::string line = entry.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  int fd = ::open(script["record"].get<std::string>().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  write_all(fd, line);
  ::close(fd);
}

const json& pick_behaviour(const json& script, int argc, char** argv) {
  static const json empty = json::object();
  if (script.contains("modes") && script["modes"].is_object()) {
    for (int i = 1; i < argc; ++i) {
      auto mode = script["modes"].find(argv[i]);
      if (mode != script["modes"].end() && mode->is_object()) return *mode;
    }
  }
  auto fallback = script.find("default");
  if (fallback != script.end() && fallback->is_object()) return *fallback;
  return empty;
}

void print_lines(int fd, const json& lines) {
  if (!lines.is_array()) return;
  for (const auto& line : lines) write_all(fd, line.get<std::string>() + "\n");
}

}  // namespace

int main(int argc, char** argv) {
  json script = read_script(argv[0]);
  if (script.is_discarded()) return 97;
  const json& behaviour = pick_behaviour(script, argc, argv);

  std::string on_term = behaviour.value("onTerm", "obey");
  if (on_term == "trap") {
    ::signal(SIGTERM, SIG_IGN);
  } else if (on_term == "note") {
    struct sigaction action {};
    action.sa_handler = note_term;
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
  } else if (on_term == "exit") {
    term_exit_code = behaviour.value("termExitCode", 0);
    ::signal(SIGTERM, exit_on_term);
  }

  pid_t grandchild = -1;
  if (int stay = behaviour.value("grandchildStayMs", 0); stay > 0) {
    grandchild = ::fork();
    if (grandchild == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(stay));
      _exit(0);
    }
  }

  if (behaviour.value("leaveGroup", false) && ::setpgid(0, ::getpgid(::getppid())) != 0) return 96;

  std::string input;
  const bool reads_input = behaviour.value("readStdin", false);
  if (reads_input) input = read_standard_input();
  record_run(script, argc, argv, grandchild, reads_input ? &input : nullptr);
  print_lines(STDOUT_FILENO, behaviour.value("stdout", json::array()));
  print_lines(STDERR_FILENO, behaviour.value("stderr", json::array()));
  if (std::string hex = behaviour.value("stdoutHex", ""); !hex.empty()) {
    std::string raw;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      raw += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    write_all(STDOUT_FILENO, raw);
  }
  if (long long bytes = behaviour.value("stdoutBytes", 0LL); bytes > 0) {
    std::string line(1023, 'x');
    line += '\n';
    for (long long written = 0; written < bytes; written += static_cast<long long>(line.size())) {
      write_all(STDOUT_FILENO, line);
    }
  }

  int stay = behaviour.value("stayMs", 0);
  if (stay < 0) {
    for (;;) ::pause();
  }
  if (stay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(stay));
  return behaviour.value("exitCode", 0);
}
