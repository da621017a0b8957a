#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "state/work_area.hpp"

namespace vantrel::shell {

// The primary monitor, else the one holding the desktop origin; null without monitors. Main thread.
GdkMonitor* primary_gdk_monitor(GdkDisplay* display);

// A monitor's whole area and its work area (without panels and docks) in physical pixels. Main thread.
state::MonitorArea physical_monitor_area(GdkMonitor* monitor);
state::MonitorArea physical_work_area(GdkMonitor* monitor);

// The display's monitors as rectangles in physical pixels. Main thread.
std::vector<state::MonitorArea> physical_monitors(GdkDisplay* display);
// Their work areas, in the same order. Main thread.
std::vector<state::MonitorArea> physical_work_areas(GdkDisplay* display);

// The desktop as the core asks about it: each query is answered on the main thread, a caller on
// another thread waiting at most the time limit.
class DesktopWorkArea final : public state::WorkAreaQuery {
 public:
  explicit DesktopWorkArea(std::chrono::milliseconds time_limit) : time_limit_(time_limit) {}

  std::expected<std::optional<state::MonitorArea>, std::string> query_work_area() override;
  std::expected<std::optional<state::MonitorArea>, std::string> query_primary_monitor() override;

 private:
  std::chrono::milliseconds time_limit_;
};

}  // namespace vantrel::shell
