// Download, verification and unpacking of a 50 MiB runtime archive (tar.gz) on loopback HTTPS, each
// against the command-line tool that does the same, alternating in one run: the client writing the
// archive to disk against `curl -o`, the file's SHA-256 against `sha256sum`, the unpacking against
// `bsdtar -x`, and a whole install run (download, checksum list, hash, unpack, swap) against the three
// tools one after another. Prints the median time of each side and the ratio of speeds (ours / tool;
// at least 0.9 is the goal).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "download/file_sink.hpp"
#include "download/sha256_file.hpp"
#include "install/archive_extraction.hpp"
#include "install/runtime_install_commands.hpp"
#include "support/archive_builder.hpp"
#include "support/runtime_release_rig.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vantrel;
using Clock = std::chrono::steady_clock;

// These are the rounds that count. main runs one extra round, round 0, and drops it, so each
// median is taken over five values.
constexpr int kRounds = 5;
// Twelve files of kFileSize bytes make 92,400,000 bytes, about 88.1 MiB unpacked. The archive size
// printed in main is whatever gzip makes of that.
constexpr std::size_t kFiles = 12;
// Bytes drawn from 16 values compress to a little over half, about as well as programs do.
constexpr std::size_t kFileSize = 7'700'000;

// Ends the whole benchmark with exit status 1 at the first failed step, so no timing is reported
// from a run that did not do the work.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// Measures the wall time of one call on the steady clock, in seconds, including any process start
// and wait done inside work.
double seconds_of(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs a tool to completion. The arguments are taken by value because execvp needs mutable char
// pointers into them, and the pointer vector ends with the null entry execvp requires.
void run_tool(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  // In the child, standard output goes to /dev/null so output such as sha256sum's hash line stays
  // out of the report, while standard error still shows. If execvp returns, the tool could not be
  // started, and status 127 makes the parent fail.
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, STDOUT_FILENO);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A death by signal or any nonzero exit status, 127 included, stops the benchmark.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(args[0] + " failed");
}

// Sorts a copy and takes the element at size / 2. For the five values each side gets, that is the
// true middle (index 2); for an even count it is the upper of the two middles. values must not be
// empty.
double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

// One compared step: our seconds and the tool's seconds, one value per measured round, in matching
// order.
struct Pair {
  std::string name;
  std::vector<double> ours;
  std::vector<double> tool;
};

// The speed ratio is tool time over our time, so a value above 1 means ours is faster. For
// example, tool 90 ms against ours 100 ms prints 0.90.
void report(const Pair& pair) {
  const double ours = median(pair.ours);
  const double tool = median(pair.tool);
  fmt::print("{:28} ours {:8.1f} ms   tool {:8.1f} ms   speed ratio {:.2f}\n", pair.name, ours * 1e3, tool * 1e3, tool / ours);
}

// The fixed seed 7 gives the same bytes, and so the same archive, on every run, and each byte is
// one of 'a' to 'p'. All entries sit under one top directory: scrcpy, adb, then lib2.so to
// lib11.so, each with mode 0755.
std::vector<testing::ArchiveItem> runtime_content() {
  std::mt19937 random(7);
  std::vector<testing::ArchiveItem> items{testing::ArchiveItem::directory("scrcpy-linux-x86_64-v5.0.1/")};
  for (std::size_t i = 0; i < kFiles; ++i) {
    std::string bytes(kFileSize, '\0');
    for (auto& byte : bytes) byte = static_cast<char>('a' + random() % 16);
    const std::string name = i == 0 ? "scrcpy" : i == 1 ? "adb" : fmt::format("lib{}.so", i);
    items.push_back(testing::ArchiveItem::file("scrcpy-linux-x86_64-v5.0.1/" + name, std::move(bytes), 0755));
  }
  return items;
}

}  // namespace

int main() {
  testing::RuntimeReleaseRig rig;
  const fs::path work = rig.base / "work";
  fs::create_directories(work);
  const fs::path built = work / "built.tar.gz";
  // The archive is built once, before any timing, and served as bytes. The checksum list carries
  // its line so the whole install run can verify it.
  testing::write_archive(built, testing::ArchiveKind::TarGz, runtime_content());
  const std::string archive = testing::read_file_bytes(built);
  rig.server.serve(rig.archive_path(), archive);
  rig.server.serve(rig.checksum_path("SHA256SUMS.txt"), rig.checksum_line(archive));
  const std::string url = rig.archive_url();
  const std::string ca = rig.server.ca_file().string();
  fmt::print("archive {:.1f} MiB ({:.1f} MiB unpacked in {} files)\n", archive.size() / 1048576.0,
             kFiles * kFileSize / 1048576.0, kFiles);

  // The client is built once, outside all timed work, and serves every round. The benchmark ends
  // if it cannot be built.
  auto client = download::build_http_client(rig.context.client);
  if (!client) fail(client.error());

  Pair download{"download to disk (curl)", {}, {}};
  Pair verify{"SHA-256 (sha256sum)", {}, {}};
  Pair unpack{"unpack (bsdtar -x)", {}, {}};
  Pair whole{"whole run (all three)", {}, {}};
  const fs::path ours_file = work / "ours.tar.gz";
  const fs::path tool_file = work / "tool.tar.gz";

  // Runs rounds 0 to kRounds inclusive, six in all, of which only rounds 1 to 5 are recorded.
  // Within a round the two sides alternate step by step, so a change in machine load affects both.
  for (int round = 0; round <= kRounds; ++round) {
    const bool measured = round > 0;  // the first round warms connections and caches
    const double ours_download = seconds_of([&] {
      // Each round writes ours_file again, and both the fetch and finish must succeed.
      download::FileSink sink(ours_file, {});
      if (!client->fetch(url, sink) || !sink.finish()) fail("client download failed");
    });
    const double tool_download = seconds_of([&] { run_tool({"curl", "-sS", "-f", "--cacert", ca, "-o", tool_file, url}); });

    // Each side hashes the copy it downloaded itself in this round.
    const double ours_hash = seconds_of([&] {
      if (!download::sha256_file_hex(ours_file)) fail("hash failed");
    });
    const double tool_hash = seconds_of([&] { run_tool({"sha256sum", tool_file}); });

    // Each round gets new directory names, and both directories are removed after the unpacks, so
    // no round unpacks over the files of the one before.
    const fs::path ours_dir = work / fmt::format("ours-{}", round);
    const fs::path tool_dir = work / fmt::format("tool-{}", round);
    const double ours_unpack = seconds_of([&] {
      if (auto done = install::extract_archive(ours_file, install::ArchiveFormat::TarGz, ours_dir, {}, {}); !done) {
        fail(done.error());
      }
    });
    // bsdtar -C needs an existing directory, and creating it here, before the clock starts, keeps
    // that cost out of the tool's time.
    fs::create_directories(tool_dir);
    const double tool_unpack = seconds_of([&] { run_tool({"bsdtar", "-xf", tool_file, "-C", tool_dir}); });
    fs::remove_all(ours_dir);
    fs::remove_all(tool_dir);

    // Our whole run goes through the install command from end to end and must finish verified, or
    // the benchmark stops.
    const double ours_whole = seconds_of([&] {
      const auto outcome = install::start_scrcpy_install(rig.context, std::nullopt);
      if (!outcome || !outcome->verified) fail("install run failed");
    });

    if (measured) {
      download.ours.push_back(ours_download);
      download.tool.push_back(tool_download);
      verify.ours.push_back(ours_hash);
      verify.tool.push_back(tool_hash);
      unpack.ours.push_back(ours_unpack);
      unpack.tool.push_back(tool_unpack);
      whole.ours.push_back(ours_whole);
      // The tool's whole run is the sum of its three step times from this same round, with no
      // extra process and no gap between them.
      whole.tool.push_back(tool_download + tool_hash + tool_unpack);
    }
  }
  for (const auto* pair : {&download, &verify, &unpack, &whole}) report(*pair);
  return 0;
}
