/*
 * Tests how a display's size is read from `dumpsys display` output and how adb is asked for that
 * output. parse_display_probe takes the "real W x H" size and a rotation, and it swaps width and
 * height for odd rotations. It prefers the line holding mBaseDisplayInfo and gives no value for a
 * malformed, zero or oversized size. probe_display_size runs adb through fake programs that record
 * their argv to a JSONL file, one of which exits with a failure code.
 */
#include "session/display_probe.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_scrcpy.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::session {
namespace {

TEST(DisplayProbe, ReadsTheRealSizeAndTurnsItWithTheRotation) {
  struct Case {
    std::string output;
    std::optional<DisplaySize> size;
  };
  // The prefix ends just before the rotation number so each case can append its own. Rotations 0
  // and 2 keep 1080 x 2400 and rotations 1 and 3 turn it into 2400 x 1080; rotation 12 is even and
  // keeps the size, so only the number's parity matters here.
  const std::string info = "  mBaseDisplayInfo=DisplayInfo{\"Built-in Screen\", displayId 0, real 1080 x 2400, "
                           "largest app 2400 x 2340, 60.0 fps, rotation ";
  // The mBaseDisplayInfo line wins over an earlier line that also has a real size, and a text
  // without that marker is read from its first line, ignoring a trailing CR. On the chosen line
  // the first real size and the first rotation count, in either order. A size written with "by", a
  // zero, a missing height, a value too large to fit, or a real size on a line other than the
  // marker's gives nothing.
  const std::vector<Case> cases = {
      {info + "0, state ON}", DisplaySize{1080, 2400}},
      {info + "1, state ON}", DisplaySize{2400, 1080}},
      {info + "3}", DisplaySize{2400, 1080}},
      {info + "2, state ON}", DisplaySize{1080, 2400}},
      {info + "12}", DisplaySize{1080, 2400}},
      {"mBaseDisplayInfo real 720 x 1280,", DisplaySize{720, 1280}},
      {"Display 0: real 800 x 600\nmBaseDisplayInfo real 1440 x 3200 rotation 1", DisplaySize{3200, 1440}},
      {"Display 0: real 800 x 600 rotation 1\r\nother", DisplaySize{600, 800}},
      {"mBaseDisplayInfo real 1080 x 2400 rotation 0 real 1 x 1 rotation 1", DisplaySize{1080, 2400}},
      {"mBaseDisplayInfo rotation 1, real 1080 x 2400", DisplaySize{2400, 1080}},
      {"mBaseDisplayInfo real 1080 by 2400", std::nullopt},
      {"mBaseDisplayInfo real 0 x 2400", std::nullopt},
      {"mBaseDisplayInfo real 1080 x", std::nullopt},
      {"mBaseDisplayInfo real 99999999999 x 2400", std::nullopt},
      {"mBaseDisplayInfo app 1080 x 2400\nreal 720 x 1280", std::nullopt},
      {"", std::nullopt},
      {"nothing to see", std::nullopt},
  };
  // The output is streamed into the failure message so that a failing row shows its own text.
  for (const Case& c : cases) EXPECT_EQ(parse_display_probe(c.output), c.size) << c.output;
}

TEST(DisplayProbe, AsksTheDeviceThroughAdbAndGivesNothingWhenAdbFails) {
  testing::TempDir dir;
  // This fake adb prints the same mBaseDisplayInfo line to whatever it is asked and appends each
  // run's argv to runs.jsonl.
  const auto adb = testing::install_fake_program(
      dir.path(), "adb",
      {{"record", (dir / "runs.jsonl").string()},
       {"default", {{"stdout", {"mBaseDisplayInfo=DisplayInfo{real 1080 x 2400, rotation 1}"}}}}});
  // Rotation 1 turns the printed 1080 x 2400 into 2400 x 1080, which shows the parse runs on adb's
  // standard output.
  EXPECT_EQ(probe_display_size(adb, "192.168.1.5:5555", {}), (DisplaySize{2400, 1080}));
  const auto runs = testing::read_fake_runs(dir / "runs.jsonl");
  ASSERT_EQ(runs.size(), 1u);
  // The device is chosen with -s, and the pipeline is passed as a single shell argument; grep -m1
  // keeps only the first matching line.
  EXPECT_EQ(runs[0]["argv"], (nlohmann::json{"-s", "192.168.1.5:5555", "shell",
                                             "dumpsys display | grep -m1 mBaseDisplayInfo"}));

  testing::TempDir failing;
  // This adb still prints a line that would parse but exits with 1, so the exit code alone has to
  // turn the answer into nothing.
  const auto broken = testing::install_fake_program(
      failing.path(), "adb",
      {{"default", {{"stdout", {"mBaseDisplayInfo real 1080 x 2400"}}, {"exitCode", 1}}}});
  EXPECT_EQ(probe_display_size(broken, "R58M", {}), std::nullopt);
}

}  // namespace
}  // namespace vantrel::session
