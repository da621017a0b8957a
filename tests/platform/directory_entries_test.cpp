#include "platform/directory_entries.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/file_contents.hpp"
#include "support/other_user.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::platform {
namespace {

namespace fs = std::filesystem;

TEST(DirectoryEntries, VisitsEveryEntryOnce) {
  vantrel::testing::TempDir temp;
  for (const char* name : {"a", "b.tmp", "c"}) vantrel::testing::write_file_bytes(temp / name, "x");
  fs::create_directory(temp / "sub");
  std::multiset<std::string> seen;
  EXPECT_FALSE(for_each_directory_entry(temp.path(), [&](const fs::directory_entry& entry) {
    seen.insert(entry.path().filename().string());
  }));
  EXPECT_EQ(seen, (std::multiset<std::string>{"a", "b.tmp", "c", "sub"}));
  EXPECT_EQ(for_each_directory_entry(temp / "missing", [](const fs::directory_entry&) {}),
            std::errc::no_such_file_or_directory);
}

// A listing that fails after its first entries ends the walk with the error; it never throws. Such a
// failure: the mappings of a process (more than one batch of entries), which its own user may list only
// while the process lets itself be inspected, and it stops doing so half-way through the walk.
TEST(DirectoryEntries, ListingThatFailsHalfWayEndsTheWalkWithItsError) {
  std::string why;
  const auto user = vantrel::testing::other_user(&why);
  if (!user) GTEST_SKIP() << why;
  const int walked = vantrel::testing::run_as(*user, [] {
    int go[2];
    int done[2];
    if (::pipe(go) != 0 || ::pipe(done) != 0) return 10;
    const pid_t target = ::fork();
    if (target == 0) {
      // Having changed its user, the process starts out closed to inspection; it opens itself first.
      ::prctl(PR_SET_DUMPABLE, 1);
      // Mappings of alternating protection, so that none merge: far more entries than one batch.
      const long page = ::sysconf(_SC_PAGESIZE);
      for (int i = 0; i < 3000; ++i) {
        ::mmap(nullptr, static_cast<std::size_t>(page), (i % 2) != 0 ? PROT_READ : PROT_READ | PROT_WRITE,
               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      }
      (void)!::write(done[1], "r", 1);
      char byte = 0;
      (void)!::read(go[0], &byte, 1);
      ::prctl(PR_SET_DUMPABLE, 0);
      (void)!::write(done[1], "d", 1);
      ::pause();
      ::_exit(0);
    }
    char byte = 0;
    if (::read(done[0], &byte, 1) != 1) return 11;
    int visited = 0;
    std::error_code error;
    try {
      error = for_each_directory_entry(fs::path("/proc") / std::to_string(target) / "map_files",
                                       [&](const fs::directory_entry&) {
                                         if (++visited != 1) return;
                                         (void)!::write(go[1], "g", 1);
                                         (void)!::read(done[0], &byte, 1);
                                       });
    } catch (...) {
      ::kill(target, SIGKILL);
      return 12;
    }
    ::kill(target, SIGKILL);
    ::waitpid(target, nullptr, 0);
    if (visited < 2 || visited >= 3000) return 13;
    return error == std::errc::permission_denied ? 0 : 14;
  });
  EXPECT_EQ(walked, 0);
}

}  // namespace
}  // namespace vantrel::platform
