/*
 * Checks how a scrcpy argument list is read for its display target and rewritten to start one app.
 * session_display_target ranks the flags in a fixed order. A camera video source or --no-window
 * gives NoVisibleDisplay, --new-display or --flex-display gives VirtualDisplay, a positive
 * --display-id gives ExplicitDisplay, and anything else gives MainDisplay. with_start_app_arg
 * removes every --start-app form and appends a single "--start-app=" at the end.
 * new_app_window_args builds on it and may move the window to a display of its own.
 */
#include "session/app_start_args.hpp"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantrel::session {
namespace {

using Args = std::vector<std::string>;
using Kind = DisplayTarget::Kind;

TEST(SessionDisplayTarget, NoVisibleBeforeVirtualBeforeExplicitBeforeMain) {
  struct Case {
    Args args;
    DisplayTarget target;
  };
  // --display-id accepts a separate value, a leading "+" and up to 2147483647. Zero, negatives,
  // non-digits, trailing text, a leading blank, overflow and an empty value all fall back to the
  // main display. "Camera" does not match because the comparison is case-sensitive.
  const std::vector<Case> cases = {
      {{}, {Kind::MainDisplay}},
      {{"--video-source=camera"}, {Kind::NoVisibleDisplay}},
      {{"--video-source", "camera", "--new-display"}, {Kind::NoVisibleDisplay}},
      {{"--no-window", "--display-id=2"}, {Kind::NoVisibleDisplay}},
      {{"--video-source=display"}, {Kind::MainDisplay}},
      {{"--video-source=Camera"}, {Kind::MainDisplay}},
      {{"--new-display=1920x1080", "--display-id=2"}, {Kind::VirtualDisplay}},
      {{"--flex-display"}, {Kind::VirtualDisplay}},
      {{"--display-id=2"}, {Kind::ExplicitDisplay, 2}},
      {{"--display-id", "7"}, {Kind::ExplicitDisplay, 7}},
      {{"--display-id=+3"}, {Kind::ExplicitDisplay, 3}},
      {{"--display-id=2147483647"}, {Kind::ExplicitDisplay, 2147483647}},
      {{"--display-id=0"}, {Kind::MainDisplay}},
      {{"--display-id=-1"}, {Kind::MainDisplay}},
      {{"--display-id=x"}, {Kind::MainDisplay}},
      {{"--display-id=2x"}, {Kind::MainDisplay}},
      {{"--display-id= 2"}, {Kind::MainDisplay}},
      {{"--display-id=2147483648"}, {Kind::MainDisplay}},
      {{"--display-id="}, {Kind::MainDisplay}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(session_display_target(c.args), c.target) << ::testing::PrintToString(c.args);
  }
}

TEST(WithStartAppArg, RemovesEveryEarlierFormAndAppendsTheOneStartAtTheEnd) {
  EXPECT_THAT(with_start_app_arg(Args{}, "com.example"), ::testing::ElementsAre("--start-app=com.example"));
  // The separate form drops two elements, "--start-app" and "com.other". The unrelated "-b 8M"
  // pair is kept.
  EXPECT_THAT(with_start_app_arg(Args{"--max-size=1024", "--start-app", "com.other", "-b", "8M",
                                      "--start-app=com.third", "--turn-screen-off"},
                                 "com.example"),
              ::testing::ElementsAre("--max-size=1024", "-b", "8M", "--turn-screen-off", "--start-app=com.example"));
  // A dangling flag at the end goes alone; "--start-apps" is another flag and stays.
  EXPECT_THAT(with_start_app_arg(Args{"--start-apps", "--start-app"}, "a"),
              ::testing::ElementsAre("--start-apps", "--start-app=a"));
}

TEST(NewAppWindowArgs, GivesTheWindowADisplayOfItsOwnOnlyWhenTheMainOneIsShownAlready) {
  // When the main display is already shown, every --no-vd-destroy-content is removed and
  // --new-display follows the start flag. Otherwise both copies stay and no display is added. An
  // explicit --display-id never gets --new-display.
  const Args request = {"--no-vd-destroy-content", "--start-app", "com.old", "--max-fps=60",
                        "--no-vd-destroy-content"};
  EXPECT_THAT(new_app_window_args(request, "com.example", true),
              ::testing::ElementsAre("--max-fps=60", "--start-app=com.example", "--new-display"));
  EXPECT_THAT(new_app_window_args(request, "com.example", false),
              ::testing::ElementsAre("--no-vd-destroy-content", "--max-fps=60", "--no-vd-destroy-content",
                                     "--start-app=com.example"));
  // A window on another display does not collide with the shown main display.
  EXPECT_THAT(new_app_window_args(Args{"--display-id=2"}, "a.b", true),
              ::testing::ElementsAre("--display-id=2", "--start-app=a.b"));
}

}  // namespace
}  // namespace vantrel::session
