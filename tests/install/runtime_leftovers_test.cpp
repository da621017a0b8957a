/*
 * Tests clean_runtime_leftovers on a data directory. Dot-prefixed staging directories and backup
 * directories of the scrcpy runtime are deleted. Plain files, symlinks, backups without the
 * leading dot and other directories' backups are kept. When no current runtime exists, the newest
 * backup of it is restored under the runtime's name and older ones are deleted. A missing
 * directory is tolerated without error.
 */
#include "install/runtime_leftovers.hpp"

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::install {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::read_file_bytes;
using testing::sorted_names_in;

// Writes a scrcpy file holding content, so each test can tell which directory survived.
void make_dir_with(const fs::path& dir, const std::string& content) {
  fs::create_directories(dir);
  std::ofstream(dir / "scrcpy") << content;
}

TEST(RuntimeLeftoversTest, StagingAndBackupDirectoriesAreDeletedAndEverythingElseStays) {
  testing::TempDir data;
  make_dir_with(data / "scrcpy-linux-x86_64-v5.0.1", "current");
  make_dir_with(data / ".staging-scrcpy-12-345", "staged");
  make_dir_with(data / ".scrcpy-linux-x86_64-v5.0.1-backup-12-345", "stale backup");
  // Kept: without the leading dot this is not treated as a backup.
  make_dir_with(data / "scrcpy-linux-x86_64-v5.0.1-backup-12-345", "no leading dot");
  // Kept although its name has the backup form, because it is not a scrcpy runtime's backup.
  make_dir_with(data / ".mine-backup-12-345", "a custom directory's backup");
  std::ofstream(data / ".staging-scrcpy-plain-file") << "file";
  std::ofstream(data / ".scrcpy-x-backup-file") << "file";
  // A symlink with a staging name is kept, and the directory it points to is not followed.
  fs::create_directory_symlink(data / "scrcpy-linux-x86_64-v5.0.1", data / ".staging-scrcpy-link");

  // The current runtime exists here, so the stale backup is deleted rather than restored.
  clean_runtime_leftovers(data.path());

  EXPECT_THAT(sorted_names_in(data.path()),
              ElementsAre(".mine-backup-12-345", ".scrcpy-x-backup-file", ".staging-scrcpy-link",
                          ".staging-scrcpy-plain-file", "scrcpy-linux-x86_64-v5.0.1",
                          "scrcpy-linux-x86_64-v5.0.1-backup-12-345"));
  EXPECT_EQ(read_file_bytes(data / "scrcpy-linux-x86_64-v5.0.1" / "scrcpy"), "current");
}

TEST(RuntimeLeftoversTest, TheNewestLoneBackupIsRestoredAndOlderOnesDeleted) {
  testing::TempDir data;
  // Out of order on purpose: the 9-2000 backup ranks newest whether the first or the second number
  // decides, so the result cannot depend on listing order.
  make_dir_with(data / ".scrcpy-linux-x86_64-v5.0.1-backup-7-100", "older");
  make_dir_with(data / ".scrcpy-linux-x86_64-v5.0.1-backup-9-2000", "newest");
  make_dir_with(data / ".scrcpy-linux-x86_64-v5.0.1-backup-8-300", "middle");

  clean_runtime_leftovers(data.path());

  EXPECT_THAT(sorted_names_in(data.path()), ElementsAre("scrcpy-linux-x86_64-v5.0.1"));
  EXPECT_EQ(read_file_bytes(data / "scrcpy-linux-x86_64-v5.0.1" / "scrcpy"), "newest");
}

TEST(RuntimeLeftoversTest, AnUnreadableDirectoryIsLeftAlone) {
  testing::TempDir data;
  // A missing directory raises nothing, and nothing is created in its place.
  clean_runtime_leftovers(data / "missing");
  EXPECT_TRUE(sorted_names_in(data.path()).empty());
}

}  // namespace
}  // namespace vantrel::install
