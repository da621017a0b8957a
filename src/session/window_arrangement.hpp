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

// Where a new session's window goes: the used slots from the registry, no placement under Wayland, the
// display probe (only asked for when another placed window is open) and the desktop's work area.
WindowPlacement arrange_session_window(SessionRegistry& sessions, const platform::Environment& env,
                                       state::WorkAreaQuery* work_area,
                                       const std::function<std::optional<DisplaySize>()>& probe_display,
                                       std::span<const std::string> args);

}  // namespace vantrel::session
