/*
 * Checks how the session registry feeds the window placement rules: which slots running sessions
 * hold, when the display probe runs, when a survey taken before the slot lock goes stale, where
 * the work area comes from, and how display variables are read. The arrange helper repeats a
 * start's steps: collect the used slots, survey, then place using that survey.
 */
#include "session/window_arrangement.hpp"

#include <gtest/gtest.h>

#include "support/fake_session.hpp"
#include "support/fake_shell.hpp"

namespace vantrel::session {
namespace {

using platform::Environment;

SessionRecord placed_session(std::string device_id, std::uint32_t slot, std::optional<int> exit_code) {
  // Marks the record as arranged in the given slot. A nullopt exit code keeps it counted as
  // running.
  SessionRecord record = testing::session_without_process(std::move(device_id), 1000 + slot, exit_code);
  record.arranged = true;
  record.slot = slot;
  return record;
}

// A placement beside the registry's running windows, as a start makes it.
WindowPlacement arrange(SessionRegistry& sessions, const Environment& env, state::WorkAreaQuery* desktop,
                        const std::function<std::optional<DisplaySize>()>& probe,
                        const std::vector<std::string>& args) {
  // The used set is read once and given to both the survey and the placement, so both see the same
  // slots.
  const auto used = used_window_slots(sessions);
  return place_session_window(used, survey_placement(used, env, desktop, probe), args);
}

TEST(WindowArrangement, UsedSlotsAreThoseOfRunningPlacedSessions) {
  SessionRegistry sessions;
  add_session(sessions, placed_session("a", 0, std::nullopt));
  add_session(sessions, placed_session("b", 1, 0));
  add_session(sessions, placed_session("c", 3, std::nullopt));
  // Session b exited with code 0, so slot 1 is free. Slot 3 counts even though 2 is empty.
  EXPECT_EQ(used_window_slots(sessions), (std::set<std::uint32_t>{0, 3}));
}

TEST(WindowArrangement, WaylandSkipsEverythingAndTheProbeRunsOnlyBesideAnotherWindow) {
  SessionRegistry sessions;
  testing::FixedWorkArea desktop;
  desktop.set_work_area(state::MonitorArea{100, 50, 1920, 1080});
  int probes = 0;
  auto probe = [&] {
    ++probes;
    return std::optional<DisplaySize>(DisplaySize{1080, 2400});
  };

  const std::vector<std::string> no_args;
  auto wayland = arrange(sessions, Environment(Environment::Variables{{"WAYLAND_DISPLAY", "wayland-0"}}),
                         &desktop, probe, no_args);
  EXPECT_FALSE(wayland.arranged);
  EXPECT_EQ(wayland.arrangeSkip, ArrangeSkip::Platform);
  // Wayland refuses placement before anything else, so the probe is never called.
  EXPECT_EQ(probes, 0);

  auto first = arrange(sessions, Environment(Environment::Variables{{"XDG_SESSION_TYPE", "x11"}}),
                       &desktop, probe, no_args);
  EXPECT_EQ(first.slot, 0u);
  EXPECT_EQ(first.x, 100 + 1 + 8);
  EXPECT_EQ(first.y, 50 + 1 + 30 + 8);
  EXPECT_EQ(probes, 0);

  add_session(sessions, placed_session("a", 0, std::nullopt));
  // An empty environment does not forbid placement. With slot 0 held, the next start takes slot 1
  // and calls the probe once.
  auto second = arrange(sessions, Environment(), &desktop, probe, no_args);
  EXPECT_EQ(second.slot, 1u);
  EXPECT_EQ(probes, 1);
}

// A start surveys before it takes the slot lock; a window that opened meanwhile makes it ask the display.
TEST(WindowArrangement, ASurveyWithoutTheDisplayIsOutdatedOnceAnotherWindowIsOpen) {
  testing::FixedWorkArea desktop;
  const auto probe = [] { return std::optional<DisplaySize>(); };
  const std::set<std::uint32_t> none;
  const std::set<std::uint32_t> one{0};
  const auto alone = survey_placement(none, Environment(), &desktop, probe);
  const auto beside = survey_placement(one, Environment(), &desktop, probe);
  const auto wayland = survey_placement(one, Environment(Environment::Variables{{"WAYLAND_DISPLAY", "w"}}), &desktop, probe);
  struct Case {
    const char* name;
    const PlacementSurroundings& survey;
    const std::set<std::uint32_t>& used_now;
    bool outdated;
  };
  const Case cases[] = {
      {"alone, still alone", alone, none, false},
      {"alone, a window opened", alone, one, true},
      {"beside one, the probe failed", beside, one, false},
      {"beside one, it closed", beside, none, false},
      {"under Wayland", wayland, one, false},
  };
  // A survey taken alone skipped the probe, so it goes stale only when a window has opened since.
  // One that probed stays current even if the probe gave nothing, and a Wayland survey never needs
  // the display.
  for (const Case& c : cases) EXPECT_EQ(survey_outdated(c.survey, c.used_now), c.outdated) << c.name;
}

TEST(WindowArrangement, TheWorkAreaFallsBackToThePrimaryMonitorThenAFixedArea) {
  testing::FixedWorkArea desktop;
  desktop.set_work_area(std::unexpected(std::string("busy")));
  desktop.set_primary_monitor(state::MonitorArea{10, 20, 800, 600});
  EXPECT_EQ(desktop_work_area(&desktop), (WorkArea{10, 20, 800, 600}));
  desktop.set_primary_monitor(std::nullopt);
  // If the work-area query fails and there is no primary monitor, the fixed fallback is used. A
  // null desktop goes straight to it.
  EXPECT_EQ(desktop_work_area(&desktop), kFallbackWorkArea);
  EXPECT_EQ(desktop_work_area(nullptr), kFallbackWorkArea);
  desktop.set_work_area(state::MonitorArea{0, 32, 1920, 1048});
  // A successful query wins over the monitor and keeps its 32-pixel top offset.
  EXPECT_EQ(desktop_work_area(&desktop), (WorkArea{0, 32, 1920, 1048}));
}

TEST(WindowArrangement, DisplayVariablesThatAreNotUtf8CountAsUnset) {
  // A session type that is not valid UTF-8 reads as unset. A blank WAYLAND_DISPLAY is kept as text
  // but does not forbid placement.
  auto env = display_environment(Environment(Environment::Variables{{"XDG_SESSION_TYPE", "\xff"}, {"WAYLAND_DISPLAY", " "}}));
  EXPECT_EQ(env.xdg_session_type, std::nullopt);
  EXPECT_EQ(env.wayland_display, " ");
  EXPECT_FALSE(display_forbids_placement(env));
}

}  // namespace
}  // namespace vantrel::session
