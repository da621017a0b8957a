#pragma once

#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "platform/environment.hpp"
#include "session/session_registry.hpp"
#include "session/window_slots.hpp"
#include "state/work_area.hpp"

namespace vantrel::session {

// The slots of the running sessions that were placed.
std::set<std::uint32_t> used_window_slots(SessionRegistry& sessions);

// XDG_SESSION_TYPE and WAYLAND_DISPLAY of the environment; a value that is not UTF-8 counts as unset.
DisplayEnvironment display_environment(const platform::Environment& env);

// The work area through the window system (asked on its own thread, with its time limit), else its
// primary monitor, else the fallback; without a query, the fallback.
WorkArea desktop_work_area(state::WorkAreaQuery* query);

// What a window's placement takes from outside the registry. The display probe and the work area can
// each take seconds, so a start gathers them before it chooses the slot, with no lock held.
struct PlacementSurroundings {
  bool placement_forbidden = false;
  std::optional<DisplaySize> display;  // the probe's answer, when it ran and succeeded
  bool display_asked = false;          // the probe ran
  WorkArea work_area = kFallbackWorkArea;
};

// For a window beside the used slots: nothing asked under Wayland; the display probe only when another
// placed window is open (needs_display_probe); the desktop's work area.
PlacementSurroundings survey_placement(const std::set<std::uint32_t>& used_slots, const platform::Environment& env,
                                       state::WorkAreaQuery* work_area,
                                       const std::function<std::optional<DisplaySize>()>& probe_display);

// Whether a placement beside these used slots wants the display size the survey did not ask for: another
// placed window opened after the survey.
bool survey_outdated(const PlacementSurroundings& surroundings, const std::set<std::uint32_t>& used_slots);

// Where a new session's window goes beside the used slots.
WindowPlacement place_session_window(const std::set<std::uint32_t>& used_slots,
                                     const PlacementSurroundings& surroundings, std::span<const std::string> args);

}  // namespace vantrel::session
