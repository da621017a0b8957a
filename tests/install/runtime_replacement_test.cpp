/*
 * Tests replacing an installed runtime directory with a freshly unpacked root. SwapRig builds an
 * application-data directory holding a staging tree with the new root and, optionally, an old
 * runtime. It can also inject rename failures by call count. The tests then check the files and
 * directory names left behind. Across the cases, the first rename moves the old directory aside to
 * a hidden backup, the second moves the new root into place, and the third is the rollback. A
 * backup stranded by a failed rollback is restored later by clean_runtime_leftovers.
 */
#include "install/runtime_replacement.hpp"

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "install/runtime_leftovers.hpp"
#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::install {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using testing::read_file_bytes;
using testing::sorted_names_in;

// The application-data directory with an old runtime and a new root unpacked in a staging directory.
struct SwapRig {
  testing::TempDir base;
  fs::path dir = base / "scrcpy-linux-x86_64-v5.0.1";
  fs::path staging = base / ".staging-scrcpy-1-2";
  fs::path root = staging / "raw" / "scrcpy-linux-x86_64-v5.0.2";
  // Counts every call of the RenameFn returned by failing, so a test can check how far the swap
  // got before it stopped.
  int renames = 0;

  SwapRig() {
    fs::create_directories(root);
    std::ofstream(root / "scrcpy") << "new";
  }
  void make_old_runtime() {
    fs::create_directories(dir);
    std::ofstream(dir / "scrcpy") << "old";
  }
  // Fails the renames whose 1-based numbers are given.
  RenameFn failing(std::vector<int> failures) {
    // Captures this, so the returned function must not outlive the rig. Calls not listed fall
    // through to the real rename_path, so later steps really move files.
    return [this, failures](const fs::path& from, const fs::path& to) {
      ++renames;
      if (std::ranges::find(failures, renames) != failures.end()) return std::make_error_code(std::errc::device_or_resource_busy);
      return rename_path(from, to);
    };
  }
};

TEST(RuntimeReplacementTest, WithoutAnOldDirectoryTheNewRootIsMovedIntoPlace) {
  SwapRig rig;
  ASSERT_TRUE(replace_runtime_dir(rig.dir, rig.root).has_value());
  EXPECT_EQ(read_file_bytes(rig.dir / "scrcpy"), "new");
  // The staging directory stays behind because only its inner root is moved. Names sort with '.'
  // before 's', so the staging entry comes first.
  EXPECT_THAT(sorted_names_in(rig.base.path()), ElementsAre(".staging-scrcpy-1-2", "scrcpy-linux-x86_64-v5.0.1"));
}

TEST(RuntimeReplacementTest, TheOldDirectoryIsReplacedAndItsBackupDeleted) {
  SwapRig rig;
  rig.make_old_runtime();
  // A trailing separator names the same directory.
  ASSERT_TRUE(replace_runtime_dir(rig.dir.string() + "/", rig.root).has_value());
  EXPECT_EQ(read_file_bytes(rig.dir / "scrcpy"), "new");
  EXPECT_THAT(sorted_names_in(rig.base.path()), ElementsAre(".staging-scrcpy-1-2", "scrcpy-linux-x86_64-v5.0.1"));
}

// Failing rename 1 stops the swap before the new root is touched. The single counted rename shows
// that nothing else was attempted.
TEST(RuntimeReplacementTest, AnOldDirectoryThatCannotBeMovedAsideIsLeftAsItWas) {
  SwapRig rig;
  rig.make_old_runtime();
  const auto result = replace_runtime_dir(rig.dir, rig.root, rig.failing({1}));
  EXPECT_EQ(result, std::unexpected(std::string("无法替换运行环境目录（旧目录被占用？请先断开所有连接）：Device or resource busy")));
  EXPECT_EQ(read_file_bytes(rig.dir / "scrcpy"), "old");
  EXPECT_EQ(rig.renames, 1);
}

// Rename 2 fails, and rename 3 (the rollback) succeeds. The old contents are back under the
// original name, and no backup is left over.
TEST(RuntimeReplacementTest, AFailedMoveIntoPlaceRollsTheOldDirectoryBack) {
  SwapRig rig;
  rig.make_old_runtime();
  const auto result = replace_runtime_dir(rig.dir, rig.root, rig.failing({2}));
  EXPECT_EQ(result, std::unexpected(std::string("写入运行环境目录失败：Device or resource busy")));
  EXPECT_EQ(read_file_bytes(rig.dir / "scrcpy"), "old");
  EXPECT_THAT(sorted_names_in(rig.base.path()), ElementsAre(".staging-scrcpy-1-2", "scrcpy-linux-x86_64-v5.0.1"));
}

// Renames 2 and 3 both fail, so only the backup and the staging directory remain. The backup sorts
// first because ".sc…" comes before ".st…".
TEST(RuntimeReplacementTest, WhenTheRollbackFailsTooTheNextStartRestoresTheBackup) {
  SwapRig rig;
  rig.make_old_runtime();
  const auto result = replace_runtime_dir(rig.dir, rig.root, rig.failing({2, 3}));
  EXPECT_EQ(result, std::unexpected(std::string("写入运行环境目录失败：Device or resource busy")));
  const auto names = sorted_names_in(rig.base.path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_THAT(names[0], MatchesRegex(R"(\.scrcpy-linux-x86_64-v5\.0\.1-backup-[0-9]+-[0-9]+)"));
  EXPECT_FALSE(fs::exists(rig.dir));

  clean_runtime_leftovers(rig.base.path());
  EXPECT_EQ(read_file_bytes(rig.dir / "scrcpy"), "old");
  EXPECT_THAT(sorted_names_in(rig.base.path()), ElementsAre("scrcpy-linux-x86_64-v5.0.1"));
}

// A path whose parent cannot be taken is refused before any rename. Trailing separators are
// dropped first, so "/a/b//" resolves to the directory "/a/b" in the parent "/a".
TEST(RuntimeReplacementTest, ARootDirectoryHasNoPlaceToSwapIn) {
  SwapRig rig;
  EXPECT_EQ(replace_runtime_dir("/", rig.root), std::unexpected(std::string("运行环境目录路径异常")));
  EXPECT_EQ(runtime_dir_place("/"), std::nullopt);
  EXPECT_EQ(runtime_dir_place("/a/b//")->dir, fs::path("/a/b"));
  EXPECT_EQ(runtime_dir_place("/a/b//")->parent, fs::path("/a"));
}

TEST(RuntimeReplacementTest, BackupNamesFollowTheRuntimeDirectory) {
  EXPECT_THAT(runtime_backup_name("/data/scrcpy-linux-x86_64-v5.0.1/"),
              MatchesRegex(R"(\.scrcpy-linux-x86_64-v5\.0\.1-backup-[0-9]+-[0-9]+)"));
  // A path with no final name still gets a backup name, built from a fixed prefix and the two
  // numbers.
  EXPECT_THAT(runtime_backup_name("/"), MatchesRegex(R"(\.scrcpy-backup-[0-9]+-[0-9]+)"));
}

}  // namespace
}  // namespace vantrel::install
