/*
 * Decides how a saved window geometry comes back on the current monitors, and keeps the
 * configuration's geometry in step with the window. plan_window_restore raises the saved size to
 * the minimums, caps it by the largest work area and by 32767, and keeps the saved position only
 * when overlaps_monitor finds a monitor under the saved rectangle. centred_position serves the
 * other case. WindowStateRecorder debounces moves through a shared generation counter: each event
 * bumps it and schedules a check, and only a check whose number still matches stores the geometry.
 */
#include "shell/window_geometry.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace vantrel::shell {

bool overlaps_monitor(const config::WindowGeometry& saved, const state::MonitorArea& monitor) {
  // 64-bit sums: no overflow for any 32-bit position and size.
  const std::int64_t left = saved.x;
  const std::int64_t top = saved.y;
  const std::int64_t right = left + saved.width;
  const std::int64_t bottom = top + saved.height;
  const std::int64_t monitor_left = monitor.x;
  const std::int64_t monitor_top = monitor.y;
  const std::int64_t monitor_right = monitor_left + monitor.width;
  const std::int64_t monitor_bottom = monitor_top + monitor.height;
  return left < monitor_right && monitor_left < right && top < monitor_bottom && monitor_top < bottom;
}

RestorePlan plan_window_restore(const config::WindowGeometry& saved, std::span<const state::MonitorArea> monitors,
                                std::span<const state::MonitorArea> work_areas) {
  RestorePlan plan{std::max(saved.width, kRestoreMinWidth), std::max(saved.height, kRestoreMinHeight), std::nullopt};
  // Picks the largest work area by pixel count, computed in 64 bits so that width times height
  // cannot overflow; on a tie the first area wins.
  const auto largest = std::ranges::max_element(work_areas, {}, [](const state::MonitorArea& area) {
    return std::uint64_t{area.width} * area.height;
  });
  // An empty span or a zero-sized area leaves the size uncapped here. For example, a saved 800x600
  // becomes 1000x720, and a 900x700 work area then cuts it to 900x700, which is below the minimum.
  if (largest != work_areas.end() && largest->width > 0 && largest->height > 0) {
    plan.width = std::min(plan.width, largest->width);
    plan.height = std::min(plan.height, largest->height);
  }
  // This cap applies even when no work areas were given.
  constexpr auto kLargestGtkSize = static_cast<std::uint32_t>(std::numeric_limits<std::int16_t>::max());
  plan.width = std::min(plan.width, kLargestGtkSize);
  plan.height = std::min(plan.height, kLargestGtkSize);
  // Overlap is judged on the saved rectangle, not on the capped size. With no monitors the
  // position stays empty, so the caller centres the window.
  if (std::ranges::any_of(monitors, [&](const state::MonitorArea& monitor) { return overlaps_monitor(saved, monitor); })) {
    plan.position = WindowPosition{saved.x, saved.y};
  }
  return plan;
}

WindowPosition centred_position(std::uint32_t width, std::uint32_t height, const state::MonitorArea& monitor) {
  auto centre = [](std::int32_t start, std::uint32_t span, std::uint32_t size) {
    // Example: a monitor at x 1920 with width 2560 and a size of 1000 gives 1920 + 780 = 2700. A
    // size wider than the span gives a negative offset.
    const std::int64_t value = std::int64_t{start} + (std::int64_t{span} - std::int64_t{size}) / 2;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                           std::numeric_limits<std::int32_t>::max()));
  };
  return {centre(monitor.x, monitor.width, width), centre(monitor.y, monitor.height, height)};
}

WindowStateRecorder::WindowStateRecorder(std::atomic<std::uint64_t>& generation,
                                         state::Guarded<config::AppConfig>& config, Hooks hooks,
                                         std::chrono::milliseconds settle)
    : generation_(generation), config_(config), hooks_(std::move(hooks)), settle_(settle) {}

void WindowStateRecorder::on_moved_or_resized() {
  const std::uint64_t raised = generation_.fetch_add(1) + 1;
  if (!hooks_.schedule) return;
  // The work captures this, so it must not run after the recorder is gone.
  hooks_.schedule(settle_, [this, raised] { window_state_debounce(raised); });
}

void WindowStateRecorder::window_state_debounce(std::uint64_t generation) {
  // Any later bump of the shared counter turns this older check into a no-op.
  if (generation_.load() == generation) record_window_state();
}

void WindowStateRecorder::record_window_state() {
  if (!hooks_.read_window) return;
  const WindowSnapshot window = hooks_.read_window();
  // Skipping these states keeps the stored geometry the last normal one.
  if (window.maximized || window.minimized || window.fullscreen || !window.geometry) return;
  auto config = config_.lock();
  store_window_geometry(*config, *window.geometry);
}

bool store_window_geometry(config::AppConfig& config, const config::WindowGeometry& geometry) {
  // Returning false for an unchanged geometry lets callers skip work.
  if (config.window == geometry) return false;
  config.window = geometry;
  return true;
}

}  // namespace vantrel::shell
