/*
 * Checks how enclosed_entry_path turns archive entry names into paths under the extraction
 * directory or refuses them with nullopt, and how names_directory reads a trailing separator of
 * either kind.
 */
#include "install/archive_entry_path.hpp"

#include <gtest/gtest.h>

namespace vantrel::install {
namespace {

TEST(ArchiveEntryPathTest, NamesThatStayInsideResolveToTheirPlace) {
  // Backslashes also split segments, "." and empty segments drop out, ".." removes the segment
  // before it, and a colon or leading dots inside a name are plain characters; "./" and "dir/.."
  // both end at the root, an empty path.
  const struct {
    std::string name;
    const char* relative;
  } cases[] = {
      {"scrcpy", "scrcpy"},
      {"dir/scrcpy", "dir/scrcpy"},
      {"dir\\sub\\adb", "dir/sub/adb"},
      {"./dir/./adb", "dir/adb"},
      {"dir/../adb", "adb"},
      {"dir/sub/../../adb", "adb"},
      {"dir//adb", "dir/adb"},
      {"dir/", "dir"},
      {"./", ""},
      {"dir/..", ""},
      {"dir/c:/x", "dir/c:/x"},
      {"..dir/...", "..dir/..."},
  };
  for (const auto& c : cases) {
    const auto relative = enclosed_entry_path(c.name);
    ASSERT_TRUE(relative.has_value()) << c.name;
    EXPECT_EQ(relative->generic_string(), c.relative) << c.name;
  }
}

TEST(ArchiveEntryPathTest, NamesThatLeaveOrAreAbsoluteAreRefused) {
  // Drive prefixes are refused even without a slash, as in "C:evil", and a NUL anywhere is
  // refused, which is why the last two names are built with explicit lengths.
  const std::string cases[] = {
      "../evil",
      "..",
      "dir/../../evil",
      "dir\\..\\..\\evil",
      "./../evil",
      "/etc/passwd",
      "\\evil",
      "//server/share/evil",
      "\\\\server\\share\\evil",
      "C:evil",
      "c:\\evil",
      "Z:/evil",
      std::string("dir/ev\0il", 9),
      std::string("\0", 1),
  };
  for (const auto& name : cases) EXPECT_EQ(enclosed_entry_path(name), std::nullopt) << name;
}

TEST(ArchiveEntryPathTest, ATrailingSeparatorMarksADirectory) {
  EXPECT_TRUE(names_directory("dir/"));
  EXPECT_TRUE(names_directory("dir\\"));
  EXPECT_FALSE(names_directory("dir"));
  EXPECT_FALSE(names_directory(""));
}

}  // namespace
}  // namespace vantrel::install
