/*
 * Table-driven tests of the pure sizing and placement rules: the mirror window size taken from the
 * arguments, the probe and the work area; then the slot and position chosen on a grid of such
 * windows; then the helpers that read display variables, pick a work area, and turn a placement
 * into position arguments and a log note. Every case uses fixed inputs with no desktop or session,
 * so each expected number can be traced by hand from the constants below.
 */
#include "session/window_slots.hpp"

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantrel::session {
namespace {

using Args = std::vector<std::string>;

// The desktop of the worked examples: a 1920 x 1040 work area and the classic frame metrics.
constexpr WorkArea kDesktop{0, 0, 1920, 1040};
// With these metrics, slot 0 of kDesktop lands at (16, 39), and a 461-wide window steps 485 pixels
// to the right per slot.
constexpr platform::WindowFrameMetrics kFrame{.frame_x = 4, .frame_y = 4, .caption = 23, .padded_border = 4};
constexpr DisplaySize kPhone{1080, 2400};
// This area is large enough never to shrink the picture, so cases against it show the effect of
// the arguments alone.
constexpr WorkArea kRoomy{0, 0, 8000, 8000};

// ---- the picture and window size ----

struct SizeCase {
  std::string name;
  Args args;
  std::optional<DisplaySize> display;
  WorkArea area;
  WindowSize size;
};

// Lets gtest print a case by its name.
void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class MirrorWindowSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(MirrorWindowSize, FollowsTheArgumentsAndTheProbe) {
  const SizeCase& c = GetParam();
  EXPECT_EQ(mirror_window_size(c.args, c.display, c.area), c.size);
}

// On kDesktop the 1080 x 2400 phone is fitted to 1024 high, and 1080 * 1024 / 2400 = 460.8, which
// rounds to 461. A 16-wide area leaves no room, so the picture keeps its size. A probe result is
// used for display 0 but not for another display or the camera. An unknown size falls back to 480
// x 900, and a single explicit side replaces only that side. --max-size caps the longer side (2400
// down to 1200 gives 540 x 1200). An angle of 90 or 270 swaps the sides. A width alone keeps the
// shape: 2400 * 800 / 1080 = 1777.8, so 1778.
INSTANTIATE_TEST_SUITE_P(
    Cases, MirrorWindowSize,
    ::testing::Values(
        SizeCase{"ShrunkToTheWorkArea", {}, kPhone, kDesktop, {461, 1024}},
        SizeCase{"SmallPictureKeepsItsSize", {}, DisplaySize{400, 800}, kDesktop, {400, 800}},
        SizeCase{"NoShrinkWhenTheAreaLeavesNoRoom", {}, kPhone, WorkArea{0, 0, 16, 900}, {1080, 2400}},
        SizeCase{"UnknownWithoutProbe", {}, std::nullopt, kDesktop, {480, 900}},
        SizeCase{"UnknownForAnotherDisplay", {"--display-id=2"}, kPhone, kDesktop, {480, 900}},
        SizeCase{"DisplayZeroIsTheMainDisplay", {"--display-id=0"}, kPhone, kDesktop, {461, 1024}},
        SizeCase{"UnknownForTheCamera", {"--video-source=camera"}, kPhone, kDesktop, {480, 900}},
        SizeCase{"CameraWithExplicitSides", {"--video-source", "camera", "--window-width=800", "--window-height=600"},
                 kPhone, kDesktop, {800, 600}},
        SizeCase{"UnknownWithOneExplicitSide", {"--flex-display", "--window-width=300"}, kPhone, kDesktop,
                 {300, 900}},
        SizeCase{"MaxSize", {"--max-size=1024"}, kPhone, kRoomy, {461, 1024}},
        SizeCase{"MaxSizeShortForm", {"-m", "1024"}, kPhone, kRoomy, {461, 1024}},
        SizeCase{"MaxSizeInOneElement", {"--max-size 1024"}, kPhone, kRoomy, {461, 1024}},
        SizeCase{"UnreadableMaxSizeFallsToShortForm", {"--max-size=big", "-m=1200"}, kPhone, kRoomy, {540, 1200}},
        SizeCase{"MaxSizeAboveThePicture", {"--max-size=4000"}, kPhone, kRoomy, {1080, 2400}},
        SizeCase{"NewDisplayWithoutProbe", {"--new-display=1920x1080/320"}, std::nullopt, kRoomy, {1920, 1080}},
        SizeCase{"NewDisplayCapitalX", {"--new-display=1280X720"}, kPhone, kRoomy, {1280, 720}},
        SizeCase{"NewDisplayWithoutSizeKeepsProbe", {"--new-display"}, kPhone, kRoomy, {1080, 2400}},
        SizeCase{"NewDisplayDensityOnlyKeepsProbe", {"--new-display=/240"}, kPhone, kRoomy, {1080, 2400}},
        SizeCase{"NewDisplayWithoutSizeOrProbe", {"--new-display"}, std::nullopt, kRoomy, {480, 900}},
        SizeCase{"Crop", {"--crop=1000:2000:0:0"}, kPhone, kRoomy, {1000, 2000}},
        SizeCase{"UnreadableCropIgnored", {"--crop=wide:2000"}, kPhone, kRoomy, {1080, 2400}},
        SizeCase{"AngleTurnsTheCroppedPicture", {"--angle=90", "--crop=1000:2000:0:0"}, kPhone, kRoomy, {2000, 1000}},
        SizeCase{"AngleThenMaxSize", {"--angle", "270", "--max-size=1200"}, kPhone, kRoomy, {1200, 540}},
        SizeCase{"OtherAnglesKeepSides", {"--angle=180"}, kPhone, kRoomy, {1080, 2400}},
        SizeCase{"WidthAlone", {"--window-width=800"}, kPhone, kDesktop, {800, 1778}},
        SizeCase{"HeightAlone", {"--window-height=1000"}, kPhone, kDesktop, {450, 1000}},
        SizeCase{"BothSidesFitThePicture", {"--window-width=800", "--window-height=800"}, kPhone, kDesktop,
                 {360, 800}}),
    [](const auto& info) { return info.param.name; });

// ---- slots and positions ----

struct PlacementCase {
  std::string name;
  std::set<std::uint32_t> used;
  Args args;
  std::optional<DisplaySize> display;
  WorkArea area;
  WindowPlacement expected;
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

// Builds the expected result for a placed window. reused marks a slot taken again because the grid
// was full.
WindowPlacement placed(std::uint32_t slot, std::int32_t x, std::int32_t y, bool reused = false) {
  return {.arranged = true, .arrangeSkip = std::nullopt, .slot = slot, .x = x, .y = y, .slotReused = reused};
}

// An unplaced result: every field keeps its default except the skip reason.
WindowPlacement skipped(ArrangeSkip reason) {
  WindowPlacement placement;
  placement.arrangeSkip = reason;
  return placement;
}

class WindowPlacementTable : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(WindowPlacementTable, PicksTheSlotAndPosition) {
  const PlacementCase& c = GetParam();
  const PlacementInput input{
      .used_slots = c.used, .display = c.display, .work_area = c.area, .frame = kFrame, .args = c.args};
  EXPECT_EQ(place_window(input), c.expected);
}

// An explicit window size that keeps the phone's shape: 461 x 1024, whatever the work area.
const Args kPhoneWindow = {"--window-width=461", "--window-height=1024"};

// On kDesktop, slots sit at x = 16, 501 and 986. A fourth would start at 1471 and end past 1920,
// so {0, 1, 2} reuses slot 0, while slot 7 lies outside the grid and blocks nothing. In the
// 300-wide area only one column fits, so slot 1 goes below at y = 1110. The first case keeps the
// area's offset: (100 + 16, 50 + 39). --window-x or --window-y, whether as one token, as two
// tokens or inside one element, leaves placement to the user. --window-xy does not count.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowPlacementTable,
    ::testing::Values(
        PlacementCase{"FirstWindowTakesSlotZero", {}, {"--window-width=5000"}, std::nullopt,
                      WorkArea{100, 50, 1920, 1040}, placed(0, 116, 89)},
        PlacementCase{"ThirdSlotOfTheWorkedExample", {0, 1}, {}, kPhone, kDesktop, placed(2, 986, 39)},
        PlacementCase{"FullGridReusesSlotZero", {0, 1, 2}, {}, kPhone, kDesktop, placed(0, 16, 39, true)},
        PlacementCase{"FreedSlotIsTakenAgain", {0, 2}, {}, kPhone, kDesktop, placed(1, 501, 39)},
        PlacementCase{"SlotsBeyondTheGridDoNotBlock", {7}, {}, kPhone, kDesktop, placed(0, 16, 39)},
        PlacementCase{"NarrowAreaStacksDownwards", {0}, kPhoneWindow, std::nullopt, WorkArea{0, 0, 300, 2200},
                      placed(1, 16, 1110)},
        PlacementCase{"NarrowAreaFullReusesSlotZero", {0, 1}, kPhoneWindow, std::nullopt, WorkArea{0, 0, 300, 2200},
                      placed(0, 16, 39, true)},
        PlacementCase{"AreaOffsetMovesTheGrid", {0}, kPhoneWindow, std::nullopt, WorkArea{-1920, 24, 1920, 1040},
                      placed(1, -1920 + 16 + 485, 24 + 39)},
        PlacementCase{"WindowXPlacesItself", {0, 1}, {"--window-x=100"}, kPhone, kDesktop,
                      skipped(ArrangeSkip::User)},
        PlacementCase{"WindowYAsTwoTokens", {}, {"--window-y", "50"}, kPhone, kDesktop, skipped(ArrangeSkip::User)},
        PlacementCase{"WindowYInsideOneElement", {}, {"--no-audio --window-y 50"}, std::nullopt, kDesktop,
                      skipped(ArrangeSkip::User)},
        PlacementCase{"WindowXLookalikeIsNoFlag", {}, {"--window-xy=3"}, std::nullopt, kDesktop, placed(0, 16, 39)}),
    [](const auto& info) { return info.param.name; });

TEST(WindowPlacement, DisplaySystemThatForbidsPlacingWins) {
  const Args args = {"--window-x=100"};
  const PlacementInput input{.used_slots = {0, 1}, .placement_forbidden = true, .display = kPhone,
                             .work_area = kDesktop, .frame = kFrame, .args = args};
  // A display that forbids placement is reported as Platform even when --window-x is also given.
  EXPECT_EQ(place_window(input), skipped(ArrangeSkip::Platform));
}

TEST(WindowPlacement, ProbesOnlyWhenAnotherPlacedWindowIsOpen) {
  EXPECT_FALSE(needs_display_probe({}, false));
  // Any placed window, not only slot 0, calls for a probe. When placement is forbidden, no probe
  // is made.
  EXPECT_TRUE(needs_display_probe({3}, false));
  EXPECT_FALSE(needs_display_probe({0, 1}, true));
}

TEST(WindowPlacement, RecognisesWayland) {
  struct Case {
    std::optional<std::string> session_type;
    std::optional<std::string> wayland_display;
    bool forbidden;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, false},
      {"x11", std::nullopt, false},
      {"wayland", std::nullopt, true},
      {"  Wayland\t", std::nullopt, true},
      {"WAYLAND", "", true},
      {"wayland-ish", std::nullopt, false},
      {"", std::nullopt, false},
      {"x11", "wayland-0", true},
      {std::nullopt, " wayland-1 ", true},
      {"x11", "  ", false},
  };
  for (const Case& c : cases) {
    // The session type counts as Wayland when it is exactly wayland after trimming and ignoring
    // case, and a prefix is not enough. WAYLAND_DISPLAY counts when it holds any non-blank text.
    // Either one alone forbids placement.
    EXPECT_EQ(display_forbids_placement({c.session_type, c.wayland_display}), c.forbidden)
        << c.session_type.value_or("(unset)") << " / " << c.wayland_display.value_or("(unset)");
  }
}

TEST(WindowPlacement, WorkAreaFallsBackToMonitorThenFixedArea) {
  const WorkArea queried{0, 27, 1920, 1053};
  const WorkArea monitor{0, 0, 2560, 1440};
  EXPECT_EQ(resolve_work_area(queried, monitor), queried);
  EXPECT_EQ(resolve_work_area(std::nullopt, monitor), monitor);
  // With neither a query result nor a monitor, the fixed area is 1920 x 1080 at the origin.
  EXPECT_EQ(resolve_work_area(std::nullopt, std::nullopt), (WorkArea{0, 0, 1920, 1080}));
}

TEST(WindowPlacement, GivesPositionArgumentsOnlyWhenPlaced) {
  EXPECT_EQ(placement_args(placed(0, 24, 55)), (Args{"--window-x=24", "--window-y=55"}));
  // Negative coordinates are written with their sign, as grids on an area at -1920 produce.
  EXPECT_EQ(placement_args(placed(1, -1400, -8)), (Args{"--window-x=-1400", "--window-y=-8"}));
  // A skipped placement adds no position arguments.
  EXPECT_EQ(placement_args(skipped(ArrangeSkip::User)), Args{});
}

TEST(WindowPlacement, NotesReuseAndSkipsForTheSessionLog) {
  // An ordinary placement logs nothing. A reused slot gives a warning, and a user skip gives an
  // informational line.
  EXPECT_FALSE(placement_note(placed(1, 10, 10)).has_value());

  const auto reused = placement_note(placed(0, 16, 39, true));
  ASSERT_TRUE(reused.has_value());
  EXPECT_EQ(reused->level, config::LogLevel::Warn);
  EXPECT_EQ(reused->text,
            "[窗口排列] 屏幕空间不足以容纳全部窗口：已复用窗口位置，部分投屏窗口可能相互重叠。可在「窗口」页调小 "
            "--window-width / --window-height，或为该设备指定 --window-x / --window-y。");

  const auto user = placement_note(skipped(ArrangeSkip::User));
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(user->level, config::LogLevel::Info);
  EXPECT_EQ(user->text, "[窗口排列] 该设备已指定 --window-x / --window-y，未参与自动排列");

  const auto platform = placement_note(skipped(ArrangeSkip::Platform));
  ASSERT_TRUE(platform.has_value());
  EXPECT_EQ(platform->text, "[窗口排列] 当前显示协议不允许应用指定窗口位置，窗口位置由系统决定，未参与自动排列");
  EXPECT_EQ(arrange_skip_name(ArrangeSkip::Platform), "platform");
  EXPECT_EQ(arrange_skip_name(ArrangeSkip::User), "user");
}

}  // namespace
}  // namespace vantrel::session
