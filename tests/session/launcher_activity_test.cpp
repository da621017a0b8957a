/*
 * Tests three checks used when an app is opened on a device: which package names are accepted,
 * which line of a resolve-activity answer is taken as the launcher component, and which am start
 * output counts as a failed start.
 */
#include "session/launcher_activity.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantrel::session {
namespace {

TEST(PackageName, AcceptsOnlyDottedPartsOfLettersDigitsAndUnderscores) {
  // Parts may start with a digit and may mix cases. A single part with no dot is accepted.
  for (const char* good : {"com.example", "com.example_1", "settings", "com.1app", "A.B_c.9"}) {
    EXPECT_TRUE(is_valid_package_name(good)) << good;
  }
  // Empty parts from a leading, trailing or doubled dot are refused. So is any character outside
  // ASCII letters, digits and underscores, including shell characters, quotes, spaces, dashes,
  // non-ASCII letters and a trailing newline.
  for (const char* bad : {"", ".", "com..example", ".com", "com.", "com.ex-ample", "com example", "com.example;ls",
                          "$(reboot)", "com.exa'mple", "com.例子", "com.example\n"}) {
    EXPECT_FALSE(is_valid_package_name(bad)) << bad;
  }
}

TEST(LauncherComponent, TakesTheFirstLineThatIsAComponent) {
  struct Case {
    std::string output;
    std::optional<std::string> component;
  };
  // Warning lines before the component are skipped, and spaces and a CR around it are trimmed,
  // while "$" is kept inside the class part. A line with an empty side of the slash, an invalid
  // package, or anything after the component (a ";" or a space) is rejected, and the search moves
  // on to the next line.
  const std::vector<Case> cases = {
      {"com.example/.MainActivity\n", "com.example/.MainActivity"},
      {"Warning: something odd\ncom.example/.Main\n", "com.example/.Main"},
      {"  com.example/com.example.ui.Launcher$Alias \r\n", "com.example/com.example.ui.Launcher$Alias"},
      // The package part need not be the one asked for: an alias may live in another package.
      {"com.other/.Main", "com.other/.Main"},
      {"No activity found\n", std::nullopt},
      {"com.example/", std::nullopt},
      {"/com.example.Main", std::nullopt},
      {"com.example/.Main;reboot\ncom.example/.Main2", "com.example/.Main2"},
      {"com.example/.Main $(id)", std::nullopt},
      {"com..example/.Main", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(launcher_component(c.output), c.component) << c.output;
}

TEST(ActivityStart, OutputNamingAnErrorOrExceptionIsAFailure) {
  // A "Starting:" line by itself is a success. An "Error" line, an upper-case "ERROR" or an
  // exception name each mark the start as failed.
  EXPECT_FALSE(activity_start_failed("Starting: Intent { cmp=com.example/.Main }\n"));
  EXPECT_TRUE(activity_start_failed("Error: Activity class {com.example/.Main} does not exist."));
  EXPECT_TRUE(activity_start_failed("java.lang.SecurityException: Permission Denial"));
  EXPECT_TRUE(activity_start_failed("ERROR"));
}

}  // namespace
}  // namespace vantrel::session
