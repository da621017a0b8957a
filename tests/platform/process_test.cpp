/*
 * Tests for starting child programs and collecting their results. Most tests install a scripted
 * fake program that acts as a JSON object tells it and appends one JSON record per run (arguments,
 * directory, environment, open descriptors, process ids) to runs.jsonl, so a test can check what
 * the child really got. run_captured starts a child, drains both outputs and waits within a limit
 * or until a stop token fires. Child gives the lower-level spawn, wait, signal and pipe-taking
 * calls, and read_lines splits a descriptor's bytes into lines.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/detached_process.hpp"
#include "support/child_remains.hpp"
#include "support/fake_scrcpy.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::platform {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using ::testing::ElementsAre;

// Options naming only the program; every other field keeps its default.
SpawnOptions options_for(std::filesystem::path program) {
  SpawnOptions options;
  options.program = std::move(program);
  return options;
}

// Fixture giving each test its own temporary directory, which holds the fake's bin directory and
// its record file.
class ProcessTest : public ::testing::Test {
 protected:
  // The fake with one behaviour for every run, recording into runs.jsonl.
  std::filesystem::path fake(const json& behaviour) {
    // The fake is installed as tool under the fixture's bin directory, and the returned path is
    // what the options name as program.
    return testing::install_fake_program(dir_ / "bin", "tool", {{"record", record_file()}, {"default", behaviour}});
  }
  std::filesystem::path record_file() const { return dir_ / "runs.jsonl"; }
  json only_run() {
    // Waits until at least one run is recorded, then expects exactly one. On failure an empty
    // object comes back, so the caller still gets an object to read.
    auto runs = testing::wait_for_fake_runs(record_file(), 1);
    EXPECT_EQ(runs.size(), 1u);
    return runs.empty() ? json::object() : runs.front();
  }

  testing::TempDir dir_;
};

// A normal exit keeps its code whoever ended it. A signal we did not send maps to 128 plus its
// number (SIGKILL 137, SIGSEGV 139). A SIGKILL we sent maps to 1, while a SIGTERM we sent still
// gives 143.
TEST(ExitCodeTest, MapsWaitStatuses) {
  struct Case {
    int wait_status;
    bool killed_by_us;
    int expected;
  };
  const Case cases[] = {
      {W_EXITCODE(0, 0), false, 0},        {W_EXITCODE(3, 0), false, 3},
      {W_EXITCODE(255, 0), true, 255},     {W_EXITCODE(0, SIGKILL), true, 1},
      {W_EXITCODE(0, SIGKILL), false, 137}, {W_EXITCODE(0, SIGTERM), true, 143},
      {W_EXITCODE(0, SIGSEGV), false, 139},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exit_code_from_wait_status(c.wait_status, c.killed_by_us), c.expected)
        << "status " << c.wait_status << " killed_by_us " << c.killed_by_us;
  }
}

TEST_F(ProcessTest, RunCapturesBothOutputsAndExitCode) {
  // Each stdout and stderr entry is written as one line, so the captured text has a newline after
  // every entry.
  auto program = fake({{"stdout", {"out one", "out two"}}, {"stderr", {"err one"}}, {"exitCode", 3}});
  auto run = run_captured(options_for(program), milliseconds(20'000));
  ASSERT_TRUE(run.has_value()) << run.error().os_error;
  EXPECT_EQ(run->exit_code, 3);
  EXPECT_EQ(run->out, "out one\nout two\n");
  EXPECT_EQ(run->err, "err one\n");
}

TEST_F(ProcessTest, RunDrainsOutputLargerThanThePipesWhileWaiting) {
  // 8 MiB, far more than a pipe buffers, so the child would block on writing unless the run reads
  // while it waits.
  constexpr long long kBytes = 8 * 1024 * 1024;
  auto program = fake({{"stdoutBytes", kBytes}, {"stderr", {"done"}}});
  auto run = run_captured(options_for(program), milliseconds(60'000));
  ASSERT_TRUE(run.has_value()) << static_cast<int>(run.error().kind);
  EXPECT_EQ(run->exit_code, 0);
  EXPECT_EQ(run->out.size(), static_cast<std::size_t>(kBytes));
  EXPECT_EQ(run->err, "done\n");
}

TEST_F(ProcessTest, RunKeepsOnlyTheFirstBytesOfAFloodingOutputAndStillEnds) {
  constexpr std::size_t kKept = 64 * 1024;
  auto program = fake({{"stdout", {"head"}}, {"stdoutBytes", 4 * 1024 * 1024}, {"stderr", {"done"}}, {"exitCode", 2}});
  // The last argument caps the kept output at 64 KiB. stdout holds exactly that, starting with
  // head and the fill bytes, yet the child still runs to its end and exits with 2.
  auto run = run_captured(options_for(program), milliseconds(60'000), {}, kKept);
  ASSERT_TRUE(run.has_value()) << static_cast<int>(run.error().kind);
  EXPECT_EQ(run->exit_code, 2);
  ASSERT_EQ(run->out.size(), kKept);
  EXPECT_TRUE(run->out.starts_with("head\nxxx"));
  EXPECT_EQ(run->err, "done\n");
}

TEST_F(ProcessTest, RunKillsTheWholeGroupOfAChildThatOutlivesItsLimit) {
  // stayMs -1 keeps the fake running, trap makes it outlast the polite stop, and it starts a
  // grandchild, so only a kill of its whole process group ends both.
  auto program = fake({{"stayMs", -1}, {"onTerm", "trap"}, {"grandchildStayMs", 60'000}});
  // The limit is also all the time the program gets to start its grandchild and record both before it
  // is killed: the time the suite gives a program to start on a loaded machine, not less.
  auto run = run_captured(options_for(program), milliseconds(10'000));
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().kind, RunFailure::Kind::TimedOut);
  json recorded = only_run();
  // The child and the grandchild it recorded must both be gone, not merely the child.
  EXPECT_FALSE(testing::child_remains(recorded["pid"].get<int>()));
  EXPECT_TRUE(testing::recorded_grandchild_ends(recorded));
}

TEST_F(ProcessTest, RunEndsOnStopAndKillsTheWholeGroup) {
  auto program = fake({{"stayMs", -1}, {"onTerm", "trap"}, {"grandchildStayMs", 600'000}});
  std::stop_source stop;
  // The limit is far beyond the test's own time-out: only the stop can end this run.
  auto running = std::async(std::launch::async,
                            [&] { return run_captured(options_for(program), milliseconds(600'000), stop.get_token()); });
  // Waiting for the record first means the stop lands on a child that has started, not one still
  // being spawned.
  json recorded = only_run();
  stop.request_stop();
  ASSERT_EQ(running.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  auto run = running.get();
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().kind, RunFailure::Kind::Stopped);
  EXPECT_FALSE(testing::child_remains(recorded["pid"].get<int>()));
  EXPECT_TRUE(testing::recorded_grandchild_ends(recorded));

  // Asked to run once stop has been requested, it starts nothing.
  auto late = run_captured(options_for(program), milliseconds(600'000), stop.get_token());
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error().kind, RunFailure::Kind::Stopped);
  // Still one record: the late call never started the fake.
  EXPECT_EQ(testing::read_fake_runs(record_file()).size(), 1u);
}

TEST_F(ProcessTest, RunDoesNotWaitForADescendantThatKeepsTheOutputsOpen) {
  auto program = fake({{"stdout", {"started"}}, {"grandchildStayMs", 60'000}});
  // The fake exits while a grandchild keeps stdout and stderr open for 60 s. The run must return
  // once the child has exited rather than at the end of output, and only then is the grandchild
  // killed.
  auto run = run_captured(options_for(program), milliseconds(30'000));
  json recorded = only_run();
  testing::kill_recorded_grandchild(recorded);
  ASSERT_TRUE(run.has_value()) << static_cast<int>(run.error().kind);
  EXPECT_EQ(run->out, "started\n");
}

TEST_F(ProcessTest, MissingProgramFailsToStartWithTheSystemText) {
  auto run = run_captured(options_for(dir_ / "no-such-program"), milliseconds(5'000));
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().kind, RunFailure::Kind::StartFailed);
  // os_error carries the system's text for the failed start, and Child::spawn's error string gives
  // the same text.
  EXPECT_EQ(run.error().os_error, "No such file or directory");
  auto child = Child::spawn(options_for(dir_ / "no-such-program"));
  ASSERT_FALSE(child.has_value());
  EXPECT_EQ(child.error(), "No such file or directory");
}

TEST_F(ProcessTest, RefusesTextsThatTheSystemWouldCutShort) {
  auto program = fake(json::object());
  // Six copies of the same options, each broken in one way: a NUL inside an argument, an env
  // value, the working directory or a given environment, or an = in a variable name. Each is
  // refused before anything starts, as the empty record file at the end shows.
  std::vector<SpawnOptions> cases(6, options_for(program));
  // An argument is named by its place after the program: outside text reaches a command line there.
  cases[0].args = {"-s", std::string("R58M\0--evil", 11)};
  cases[1].env = {{"ADB", std::string("/a\0b", 4)}};
  cases[2].env = {{"A=B", "c"}};
  cases[3].working_dir = std::string("/tmp\0/x", 7);
  cases[4].environment = Environment(Environment::Variables{{"ADB_SERVER_SOCKET", std::string("tcp:1\0x", 7)}});
  cases[5].args = {std::string("\0", 1), "-s", std::string("x\0", 2)};
  // Only argument errors say which argument, counted from 1 after the program. In the last case
  // the first is reported, although the third holds a NUL too.
  const std::vector<std::string> errors = {"Invalid argument (argument 2 contains a NUL byte)",
                                           "Invalid argument",
                                           "Invalid argument",
                                           "Invalid argument",
                                           "Invalid argument",
                                           "Invalid argument (argument 1 contains a NUL byte)"};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto child = Child::spawn(cases[i]);
    ASSERT_FALSE(child.has_value()) << i;
    EXPECT_EQ(child.error(), errors[i]) << i;
  }
  // The same check guards a program meant to outlive this one.
  EXPECT_EQ(start_detached(program, {"--relaunch-after", std::string("1\02", 3)}).error(),
            "Invalid argument (argument 2 contains a NUL byte)");
  EXPECT_TRUE(testing::read_fake_runs(record_file()).empty());
}

TEST_F(ProcessTest, ChildGetsExactArgvEnvironmentDirectoryAndNothingElse) {
  auto program = fake(json::object());
  // The space in the directory name checks that it reaches the child as one path.
  auto work = dir_ / "work dir";
  std::filesystem::create_directories(work);
  // The child inherits this process's environment; one inherited variable is replaced.
  const char* inherited = std::getenv("PATH");
  ASSERT_NE(inherited, nullptr);
  ASSERT_NE(std::getenv("HOME"), nullptr);
  // A descriptor that some other part of the program forgot to mark close-on-exec.
  int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 0);

  SpawnOptions options = options_for(program);
  // Spaces, an empty string, shell characters and quotes must arrive as separate, unchanged
  // arguments.
  options.args = {"-s", "two words", "", "a;b|c $HOME", "--x=\"q\""};
  options.working_dir = work;
  options.env = {{"HOME", "/replaced home"}, {"ADB", "/r/adb"}};
  auto run = run_captured(options, milliseconds(20'000));
  ::close(leaked);
  ASSERT_TRUE(run.has_value());

  json recorded = only_run();
  EXPECT_EQ(recorded["argv0"], program.string());
  EXPECT_EQ(recorded["argv"], json({"-s", "two words", "", "a;b|c $HOME", "--x=\"q\""}));
  EXPECT_EQ(recorded["cwd"], work.string());
  EXPECT_EQ(recorded["env"]["PATH"], inherited);
  EXPECT_EQ(recorded["env"]["HOME"], "/replaced home");
  EXPECT_EQ(recorded["env"]["ADB"], "/r/adb");
  EXPECT_EQ(recorded["stdin"], "null");
  // Only 0, 1 and 2 are open in the child, so the leaked descriptor did not reach it. stdin is the
  // null device, and the child leads its own process group.
  EXPECT_EQ(recorded["fds"].get<std::vector<int>>(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(recorded["pgid"], recorded["pid"]);
}

TEST_F(ProcessTest, AGivenEnvironmentReplacesThisProcesssOwn) {
  auto program = fake(json::object());
  SpawnOptions options = options_for(program);
  // With a given environment, only its variables reach the child, with env entries applied on top:
  // PATH takes the env value, and nothing of this process's environment is added.
  options.environment = Environment(Environment::Variables{{"ANDROID_ADB_SERVER_PORT", "15037"}, {"PATH", "/given/bin"}});
  options.env = {{"PATH", "/first:/given/bin"}};
  ASSERT_TRUE(run_captured(options, milliseconds(20'000)).has_value());

  EXPECT_EQ(only_run()["env"], json({{"ANDROID_ADB_SERVER_PORT", "15037"}, {"PATH", "/first:/given/bin"}}));
}

TEST_F(ProcessTest, InputReachesTheChildsStandardInputOnly) {
  auto program = fake({{"readStdin", true}, {"stdout", {"done"}}});
  SpawnOptions options = options_for(program);
  // The input travels through stdin only; the recorded arguments show it was not added to the
  // command line.
  options.args = {"pair", "10.0.0.2:41000"};
  options.input = "482913\n";
  auto run = run_captured(options, milliseconds(20'000));
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->out, "done\n");

  json recorded = only_run();
  EXPECT_EQ(recorded["stdin"], "other");
  EXPECT_EQ(recorded["stdinText"], "482913\n");
  EXPECT_EQ(recorded["argv"], json({"pair", "10.0.0.2:41000"}));
  EXPECT_EQ(recorded["fds"].get<std::vector<int>>(), (std::vector<int>{0, 1, 2}));
}

TEST_F(ProcessTest, RefusesInputLargerThanAPipeHoldsAtOnce) {
  auto program = fake({{"readStdin", true}});
  SpawnOptions options = options_for(program);
  // 4097 bytes is one over the 4 KiB limit. spawn refuses with the E2BIG text and starts nothing.
  options.input = std::string(4097, 'x');
  auto child = Child::spawn(options);
  ASSERT_FALSE(child.has_value());
  EXPECT_EQ(child.error(), "Argument list too long");
  EXPECT_TRUE(testing::read_fake_runs(record_file()).empty());

  // 4 KiB still goes in whole.
  options.input = std::string(4096, 'x');
  ASSERT_TRUE(run_captured(options, milliseconds(20'000)).has_value());
  EXPECT_EQ(only_run()["stdinText"], std::string(4096, 'x'));
}

TEST_F(ProcessTest, OutputsCanGoToAFileOrTheNullDevice) {
  auto program = fake({{"stdout", {"to the file"}}, {"stderr", {"to nowhere"}}});
  auto out_file = dir_ / "out.txt";
  // The file starts with other content, so the check below shows it is truncated rather than
  // appended to.
  std::ofstream(out_file) << "old content that must go\n";
  SpawnOptions options = options_for(program);
  options.stdout_to = OutputTarget::to_file(out_file);
  options.stderr_to = OutputTarget::null_device();
  auto child = Child::spawn(options);
  ASSERT_TRUE(child.has_value());
  // Outputs sent to a file or the null device leave no pipe for the caller to take.
  EXPECT_FALSE(child->take_stdout().valid());
  EXPECT_FALSE(child->take_stderr().valid());
  auto code = child->wait_for(milliseconds(20'000));
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  std::ifstream in(out_file);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "to the file\n");
}

TEST_F(ProcessTest, OutputsCanGoToADescriptorTheCallerKeeps) {
  auto program = fake({{"stdout", {"to the caller's file"}}, {"stderr", {"and this too"}}});
  const auto out_file = dir_ / "own.txt";
  // O_CLOEXEC keeps this descriptor out of other children, yet the child still writes through it,
  // as the content read back shows.
  UniqueFd own(::open(out_file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  ASSERT_TRUE(own.valid());
  SpawnOptions options = options_for(program);
  options.stdout_to = OutputTarget::to_descriptor(own.get());
  options.stderr_to = OutputTarget::to_descriptor(own.get());
  auto child = Child::spawn(options);
  ASSERT_TRUE(child.has_value());
  EXPECT_FALSE(child->take_stdout().valid());
  auto code = child->wait_for(milliseconds(20'000));
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  char buffer[64] = {};
  // pread from offset 0 reads what both outputs wrote through the one descriptor, stdout first,
  // without moving its offset.
  const ssize_t n = ::pread(own.get(), buffer, sizeof buffer, 0);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "to the caller's file\nand this too\n");

  // -1 names no descriptor, and spawn fails.
  options.stdout_to = OutputTarget::to_descriptor(-1);
  EXPECT_FALSE(Child::spawn(options).has_value());
}

// The limit is what the caller was promised: a wait on a running child never ends before it, however
// little of it is left when the wait looks at its clock.
TEST_F(ProcessTest, AWaitOnARunningChildLastsAtLeastItsLimit) {
  auto program = fake({{"stayMs", -1}});
  auto child = Child::spawn(options_for(program));
  ASSERT_TRUE(child.has_value());
  // Short limits, where rounding of the time left matters most: each wait must last at least its
  // limit and report the child as still running.
  for (const auto limit : {milliseconds(1), milliseconds(2), milliseconds(7)}) {
    const auto began = std::chrono::steady_clock::now();
    const auto code = child->wait_for(limit);
    const auto waited = std::chrono::steady_clock::now() - began;
    ASSERT_TRUE(code.has_value());
    EXPECT_FALSE(code->has_value());
    EXPECT_GE(waited, limit) << "limit " << limit.count() << " ms";
  }
  ASSERT_TRUE(child->kill().has_value());
  // After a kill we sent, the exit code is 1.
  EXPECT_EQ(child->wait_for(milliseconds(20'000)).value(), std::optional<int>(1));
}

struct StopCase {
  const char* on_term;
  std::optional<int> code_after_stop;  // nullopt: still running after the polite stop
};

// Names each parameter by its on_term value in test output.
void PrintTo(const StopCase& c, std::ostream* out) { *out << c.on_term; }

class PoliteStopTest : public ProcessTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(PoliteStopTest, EndsAsTheChildDecidesAndAKillGivesOne) {
  auto program = fake({{"stayMs", -1}, {"onTerm", GetParam().on_term}, {"termExitCode", 0}});
  auto child = Child::spawn(options_for(program));
  ASSERT_TRUE(child.has_value());
  only_run();  // the child has set up its signal handling
  ASSERT_TRUE(child->request_stop().has_value());
  // A child expected to keep running gets only 300 ms, so the wait ends without a code instead of
  // holding the test.
  auto wait_limit = GetParam().code_after_stop ? milliseconds(20'000) : milliseconds(300);
  auto code = child->wait_for(wait_limit);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, GetParam().code_after_stop);
  if (!*code) {
    ASSERT_TRUE(child->kill().has_value());
    code = child->wait_for(milliseconds(20'000));
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, std::optional<int>(1));
  }
  // The reaped status is kept; signalling an ended child does nothing.
  EXPECT_EQ(child->try_wait().value(), *code);
  EXPECT_TRUE(child->request_stop().has_value());
  EXPECT_TRUE(child->kill_tree().has_value());
  EXPECT_EQ(child->try_wait().value(), *code);
}

// obey ends by the signal itself (128 + 15 = 143), exit leaves with termExitCode 0, and trap keeps
// running, so only the kill ends it.
INSTANTIATE_TEST_SUITE_P(OnTerm, PoliteStopTest,
                         ::testing::Values(StopCase{"obey", 143}, StopCase{"exit", 0}, StopCase{"trap", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.on_term); });

TEST_F(ProcessTest, DestroyingARunningChildKillsAndReapsIt) {
  auto program = fake({{"stayMs", -1}, {"onTerm", "trap"}});
  // pid is kept so it can be checked after the Child is destroyed at the end of the block.
  int pid = 0;
  {
    auto child = Child::spawn(options_for(program));
    ASSERT_TRUE(child.has_value());
    pid = child->pid();
    // Waiting for the record means the fake is running with its trap set, so destruction has to
    // end a child that ignores the polite stop.
    only_run();
  }
  // Reaped by us, so not even a zombie is left.
  EXPECT_FALSE(testing::child_remains(pid));
}

TEST_F(ProcessTest, ReaderThreadsGetEveryLineOfBothPipes) {
  // second\r keeps its carriage return and an empty entry gives an empty line, so lines are split
  // on newline only.
  auto program = fake({{"stdout", {"first", "second\r", ""}}, {"stderr", {"warning"}}});
  auto child = Child::spawn(options_for(program));
  ASSERT_TRUE(child.has_value());
  std::vector<std::string> out_lines;
  std::vector<std::string> err_lines;
  {
    // Each reader owns its pipe inside the lambda, so the descriptor lives as long as its thread.
    std::jthread out_reader([&, fd = child->take_stdout()](std::stop_token stop) {
      read_lines(fd, stop, [&](std::string_view line) { out_lines.emplace_back(line); });
    });
    std::jthread err_reader([&, fd = child->take_stderr()](std::stop_token stop) {
      read_lines(fd, stop, [&](std::string_view line) { err_lines.emplace_back(line); });
    });
    // Joined without a stop request: each reader ends at the end of its output.
    out_reader.join();
    err_reader.join();
  }
  EXPECT_THAT(out_lines, ElementsAre("first", "second\r", ""));
  EXPECT_THAT(err_lines, ElementsAre("warning"));
  // Both pipes were read to their end, so this wait only collects the exit code.
  EXPECT_EQ(child->wait_for(milliseconds(20'000)).value(), 0);
}

TEST(ReadLinesTest, SplitsOverlongLinesAndHandsOverTheLastPartialLine) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  UniqueFd read_end(fds[0]);
  // Lines are cut at 64 KiB.
  std::string text = "a\n" + std::string(64 * 1024 + 10, 'y') + "\ntail";
  // The writer owns the write end and loops until every byte is written, since the text is larger
  // than the pipe takes at once. Once it finishes and the end goes, the reader sees the end of
  // input.
  std::jthread writer([fd = UniqueFd(fds[1]), &text] {
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  });
  std::vector<std::string> lines;
  read_lines(read_end, std::stop_token(), [&](std::string_view line) { lines.emplace_back(line); });
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "a");
  EXPECT_EQ(lines[1], std::string(64 * 1024, 'y'));
  EXPECT_EQ(lines[2], std::string(10, 'y'));
  EXPECT_EQ(lines[3], "tail");
}

TEST(ReadLinesTest, StopsOnRequestWhileTheWriterKeepsThePipeOpen) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  UniqueFd read_end(fds[0]);
  // The test holds the write end for the whole read, so end of input never comes.
  UniqueFd write_end(fds[1]);
  ASSERT_EQ(::write(write_end.get(), "line\n", 5), 5);
  std::atomic<int> seen{0};
  std::stop_source stop;
  std::jthread reader([&] { read_lines(read_end, stop.get_token(), [&](std::string_view) { ++seen; }); });
  // Waits up to about 10 s for the one line before asking the reader to stop.
  for (int i = 0; i < 1000 && seen == 0; ++i) std::this_thread::sleep_for(milliseconds(10));
  stop.request_stop();
  reader.join();  // would hang if the reader waited for the end of the output
  EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace vantrel::platform
