/*
 * Reads monitor geometry from GDK and turns it into physical pixels by multiplying each logical
 * rectangle by the monitor's integer scale factor. The free functions need the main thread.
 * DesktopWorkArea wraps the primary-monitor queries in run_on_main with its time limit, so the
 * core can ask from other threads.
 */
#include "shell/desktop_monitors.hpp"

#include <algorithm>

#include "platform/main_thread_check.hpp"
#include "shell/main_thread.hpp"

namespace vantrel::shell {
namespace {

state::MonitorArea scaled(const GdkRectangle& area, int scale) {
  // Negative sizes become 0 before scaling. At scale 2, a 1920x1080 area at (1920,0) becomes
  // 3840x2160 at (3840,0).
  return {area.x * scale, area.y * scale, static_cast<std::uint32_t>(std::max(0, area.width)) * scale,
          static_cast<std::uint32_t>(std::max(0, area.height)) * scale};
}

// A reported factor below 1 is treated as 1, so scaled sizes never collapse to zero.
int monitor_scale(GdkMonitor* monitor) { return std::max(1, gdk_monitor_get_scale_factor(monitor)); }

}  // namespace

GdkMonitor* primary_gdk_monitor(GdkDisplay* display) {
  platform::assert_main_thread();
  if (display == nullptr) return nullptr;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
    // Without a primary monitor, the one containing the desktop origin stands in; that can still
    // be null.
    monitor = gdk_display_get_monitor_at_point(display, 0, 0);
  }
  return monitor;
}

state::MonitorArea physical_monitor_area(GdkMonitor* monitor) {
  platform::assert_main_thread();
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  return scaled(area, monitor_scale(monitor));
}

state::MonitorArea physical_work_area(GdkMonitor* monitor) {
  platform::assert_main_thread();
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  return scaled(area, monitor_scale(monitor));
}

namespace {

std::vector<state::MonitorArea> each_monitor(GdkDisplay* display, state::MonitorArea (*area_of)(GdkMonitor*)) {
  platform::assert_main_thread();
  std::vector<state::MonitorArea> monitors;
  if (display == nullptr) return monitors;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    // Null monitors are skipped, so the vector can be shorter than the count.
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i); monitor != nullptr) {
      monitors.push_back(area_of(monitor));
    }
  }
  return monitors;
}

}  // namespace

std::vector<state::MonitorArea> physical_monitors(GdkDisplay* display) {
  return each_monitor(display, physical_monitor_area);
}

std::vector<state::MonitorArea> physical_work_areas(GdkDisplay* display) {
  return each_monitor(display, physical_work_area);
}

std::expected<std::optional<state::MonitorArea>, std::string> DesktopWorkArea::query_work_area() {
  return run_on_main(
      []() -> std::optional<state::MonitorArea> {
        GdkMonitor* monitor = primary_gdk_monitor(gdk_display_get_default());
        if (monitor == nullptr) return std::nullopt;
        return physical_work_area(monitor);
      },
      time_limit_);
}

std::expected<std::optional<state::MonitorArea>, std::string> DesktopWorkArea::query_primary_monitor() {
  return run_on_main(
      []() -> std::optional<state::MonitorArea> {
        GdkDisplay* display = gdk_display_get_default();
        // Unlike query_work_area, there is no origin fallback here: without a primary monitor the
        // answer is nullopt.
        GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
        if (monitor == nullptr) return std::nullopt;
        return physical_monitor_area(monitor);
      },
      time_limit_);
}

}  // namespace vantrel::shell
