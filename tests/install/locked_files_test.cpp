/*
 * Tests `find_locked_files`, which reports a file directly inside a runtime directory that some
 * other process holds open or is running as its program. Each test builds a fresh `RuntimeDir`.
 * `HoldingProcess` helpers start a child that keeps a file open, or that runs from it, for as long
 * as the returned object lives. The result is one path or no value, and it is compared with
 * `EXPECT_EQ`.
 */
#include "install/locked_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "platform/file_io.hpp"
#include "support/holding_process.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::install {
namespace {

namespace fs = std::filesystem;
using testing::HoldingProcess;

// Lays out three top-level files, one nested file under `sub`, and one file outside the runtime
// directory. This covers the direct, nested and outside cases in one fixture.
struct RuntimeDir {
  testing::TempDir base;
  fs::path dir = base / "runtime";

  RuntimeDir() {
    fs::create_directories(dir / "sub");
    for (const char* name : {"adb", "scrcpy", "scrcpy-server"}) std::ofstream(dir / name) << name;
    std::ofstream(dir / "sub" / "nested") << "nested";
    std::ofstream(base / "outside") << "outside";
  }
};

TEST(LockedFilesTest, NothingIsHeldInAnIdleOrMissingDirectory) {
  RuntimeDir runtime;
  // An idle directory and a missing directory both report nothing rather than an error.
  EXPECT_EQ(find_locked_files(runtime.dir), std::nullopt);
  EXPECT_EQ(find_locked_files(runtime.base / "missing"), std::nullopt);
}

TEST(LockedFilesTest, AFileAnotherProcessHoldsOpenIsNamed) {
  RuntimeDir runtime;
  fs::permissions(runtime.dir / "scrcpy-server", fs::perms::owner_read);  // read-only makes no difference
  // The holder must stay alive until the check runs. It is kept in a named const for the whole
  // test.
  const auto holder = HoldingProcess::holding_open(runtime.dir / "scrcpy-server");
  EXPECT_EQ(find_locked_files(runtime.dir), runtime.dir / "scrcpy-server");
}

TEST(LockedFilesTest, AProgramRunningFromTheDirectoryHoldsItsImage) {
  RuntimeDir runtime;
  // Running a program from the directory counts as holding its image file, even without an
  // explicit open.
  const auto running = HoldingProcess::running_from(runtime.dir / "scrcpy");
  EXPECT_EQ(find_locked_files(runtime.dir), runtime.dir / "scrcpy");
}

// Three holds are present at once and none of them counts. The nested file is not directly in the
// directory. The file reached through `link` lives outside it. The descriptor on `adb` belongs to
// this test process.
TEST(LockedFilesTest, OnlyFilesDirectlyInTheDirectoryAndHeldByOthersCount) {
  RuntimeDir runtime;
  fs::create_symlink(runtime.base / "outside", runtime.dir / "link");
  const auto nested = HoldingProcess::holding_open(runtime.dir / "sub" / "nested");
  const auto through_link = HoldingProcess::holding_open(runtime.base / "outside");
  // This process's own descriptors are not another process's.
  const platform::UniqueFd own(::open((runtime.dir / "adb").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(own.valid());
  EXPECT_EQ(find_locked_files(runtime.dir), std::nullopt);
}

TEST(LockedFilesTest, AHoldStaysFoundWhenTheFileIsRenamedWithinTheDirectory) {
  RuntimeDir runtime;
  const auto holder = HoldingProcess::holding_open(runtime.dir / "adb");
  // The rename happens after the hold begins. The report uses the entry's current name, `adb.old`,
  // not the name the file had when it was opened.
  fs::rename(runtime.dir / "adb", runtime.dir / "adb.old");
  EXPECT_EQ(find_locked_files(runtime.dir), runtime.dir / "adb.old");
}

}  // namespace
}  // namespace vantrel::install
