/*
 * Exercises the checks made before files are placed in a runtime directory, using fresh temporary
 * trees. `check_install_target` decides whether a directory may be used at all.
 * `custom_dir_entry_not_brought` finds any entry in a custom directory that the new runtime would
 * not bring along. `find_runtime_root` locates the folder holding `scrcpy` inside an unpacked
 * tree. Refusals come back as user-facing text that embeds the full path.
 */
#include "install/install_target.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "install/runtime_root.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::install {
namespace {

namespace fs = std::filesystem;

// Creates any missing parent directories first, then writes one byte so the file exists and is
// non-empty.
void touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

// A custom directory passes if it is missing, empty, or already holds `scrcpy`. Extra files such
// as notes.txt are tolerated once `scrcpy` is present. With the custom flag false, even the
// foreign directory passes. Only a custom directory holding other files is refused.
TEST(InstallTargetTest, ACustomDirectoryMustBeMissingEmptyOrARuntime) {
  testing::TempDir base;
  touch(base / "runtime" / "scrcpy");
  touch(base / "runtime" / "notes.txt");
  touch(base / "foreign" / "notes.txt");
  fs::create_directories(base / "empty");

  EXPECT_TRUE(check_install_target(base / "missing", true).has_value());
  EXPECT_TRUE(check_install_target(base / "empty", true).has_value());
  EXPECT_TRUE(check_install_target(base / "runtime", true).has_value());
  EXPECT_TRUE(check_install_target(base / "foreign", false).has_value());
  EXPECT_EQ(check_install_target(base / "foreign", true),
            std::unexpected("目录 " + (base / "foreign").string() +
                            " 内已有其它文件，为避免误删，本次未开始安装。请改选一个空目录，或先备份该目录。"));
}

// The target is a regular file, so listing it fails, and the refusal appends the OS error text,
// here "Not a directory".
TEST(InstallTargetTest, AnUnreadableCustomDirectoryIsRefused) {
  testing::TempDir base;
  touch(base / "file");
  const auto result = check_install_target(base / "file", true);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "无法读取运行环境目录 " + (base / "file").string() + "：Not a directory");
}

// The comparison walks into subdirectories: `doc/readme` exists on both sides and is accepted.
// `scrcpy-server` exists only in the new root, which is fine. A directory that does not exist has
// nothing to keep and yields no value.
TEST(InstallTargetTest, ACustomDirectoryKeepsWhatTheNewRuntimeDoesNotBring) {
  testing::TempDir base;
  const fs::path dir = base / "mine";
  const fs::path root = base / "new";
  for (const char* name : {"scrcpy", "adb", "scrcpy-server", "doc/readme"}) touch(root / name);
  for (const char* name : {"scrcpy", "adb", "doc/readme"}) touch(dir / name);
  EXPECT_EQ(custom_dir_entry_not_brought(dir, root), std::nullopt);
  EXPECT_EQ(custom_dir_entry_not_brought(base / "missing", root), std::nullopt);

  // An extra file under a subdirectory is named by its path relative to the custom directory, with
  // a forward slash.
  touch(dir / "doc" / "my-notes.txt");
  EXPECT_EQ(custom_dir_entry_not_brought(dir, root),
            "目录 " + dir.string() +
                " 内的 doc/my-notes.txt 不属于新的运行环境，为避免误删，本次未替换该目录。请移走该项，或先备份该目录后改选一个空目录。");
}

// Each step adds a shallower `scrcpy`, and the shallower one wins: depth 2 (`a/b`), then depth 1
// (`z`), then depth 0 (`raw` itself).
TEST(RuntimeRootTest, TheShallowestScrcpyWithinTwoLevelsIsTheRoot) {
  testing::TempDir base;
  const fs::path raw = base / "raw";
  touch(raw / "a" / "b" / "scrcpy");
  EXPECT_EQ(find_runtime_root(raw, 2), raw / "a" / "b");
  touch(raw / "z" / "scrcpy");
  EXPECT_EQ(find_runtime_root(raw, 2), raw / "z");
  touch(raw / "scrcpy");
  EXPECT_EQ(find_runtime_root(raw, 2), raw);

  const fs::path deep = base / "deep";
  // At depth 3 the file is past the limit of 2, so no root is reported.
  touch(deep / "a" / "b" / "c" / "scrcpy");
  EXPECT_EQ(find_runtime_root(deep, 2), std::nullopt);

  const fs::path linked = base / "linked";
  fs::create_directories(linked);
  // The only `scrcpy` is reachable through a directory symlink, and the search does not follow it.
  fs::create_directory_symlink(raw / "z", linked / "z");
  EXPECT_EQ(find_runtime_root(linked, 2), std::nullopt);
}

}  // namespace
}  // namespace vantrel::install
