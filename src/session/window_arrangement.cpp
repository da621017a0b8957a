/*
 * Gathers what window placement needs and hands it to place_window: the slots of running arranged
 * sessions, whether the display environment forbids placement, an optional probed display size and
 * the desktop work area. survey_placement collects these and stops right after the forbidden check
 * when placement is forbidden. survey_outdated tells whether a survey taken earlier should, for
 * the slots used now, have probed the display, and place_session_window copies a survey into a
 * PlacementInput.
 */
#include "session/window_arrangement.hpp"

#include "platform/utf8_text.hpp"

namespace vantrel::session {
namespace {

std::optional<WorkArea> work_area_of(const std::expected<std::optional<state::MonitorArea>, std::string>& area) {
  // A failed query and an empty answer both give no area; width and height are cast to int32.
  if (!area || !*area) return std::nullopt;
  const state::MonitorArea& m = **area;
  return WorkArea{m.x, m.y, static_cast<std::int32_t>(m.width), static_cast<std::int32_t>(m.height)};
}

std::optional<std::string> utf8_variable(const platform::Environment& env, std::string_view name) {
  auto value = env.get(name);
  // A value that is not valid UTF-8 counts as unset, so later checks only ever see text.
  if (value && !platform::is_valid_utf8(*value)) return std::nullopt;
  return value;
}

}  // namespace

std::set<std::uint32_t> used_window_slots(SessionRegistry& sessions) {
  std::set<std::uint32_t> used;
  for (const auto& record : sessions_snapshot(sessions)) {
    // Only arranged, running sessions with a slot count, so an ended session's slot is free again.
    if (record.arranged && record.slot && session_is_running(record)) used.insert(*record.slot);
  }
  return used;
}

DisplayEnvironment display_environment(const platform::Environment& env) {
  return {utf8_variable(env, "XDG_SESSION_TYPE"), utf8_variable(env, "WAYLAND_DISPLAY")};
}

WorkArea desktop_work_area(state::WorkAreaQuery* query) {
  // No query object means the fixed fallback area, with no monitor lookup.
  if (query == nullptr) return kFallbackWorkArea;
  auto queried = work_area_of(query->query_work_area());
  if (queried) return *queried;
  // When the work-area query gives nothing, the primary monitor's area goes to resolve_work_area
  // with no work area.
  return resolve_work_area(std::nullopt, work_area_of(query->query_primary_monitor()));
}

PlacementSurroundings survey_placement(const std::set<std::uint32_t>& used_slots, const platform::Environment& env,
                                       state::WorkAreaQuery* work_area,
                                       const std::function<std::optional<DisplaySize>()>& probe_display) {
  PlacementSurroundings surroundings;
  surroundings.placement_forbidden = display_forbids_placement(display_environment(env));
  if (surroundings.placement_forbidden) return surroundings;
  // The probe runs only when needs_display_probe asks and a probe was given; display_asked notes
  // that it ran, even if it returned nothing.
  if (needs_display_probe(used_slots, surroundings.placement_forbidden) && probe_display) {
    surroundings.display = probe_display();
    surroundings.display_asked = true;
  }
  surroundings.work_area = desktop_work_area(work_area);
  return surroundings;
}

bool survey_outdated(const PlacementSurroundings& surroundings, const std::set<std::uint32_t>& used_slots) {
  // True when the survey skipped the probe but the slots used now call for one.
  return !surroundings.display_asked && needs_display_probe(used_slots, surroundings.placement_forbidden);
}

WindowPlacement place_session_window(const std::set<std::uint32_t>& used_slots,
                                     const PlacementSurroundings& surroundings, std::span<const std::string> args) {
  PlacementInput input;
  input.used_slots = used_slots;
  input.placement_forbidden = surroundings.placement_forbidden;
  input.display = surroundings.display;
  input.work_area = surroundings.work_area;
  input.args = args;
  return place_window(input);
}

}  // namespace vantrel::session
