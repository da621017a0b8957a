#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace vantrel::state {

// A rectangle of the desktop in physical pixels.
struct MonitorArea {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const MonitorArea&) const = default;
};

// What the core may ask about the desktop, answered by the window system on its own thread (callers on
// other threads wait for that answer). The shell implements it; tests give fixed answers.
class WorkAreaQuery {
 public:
  virtual ~WorkAreaQuery() = default;
  // The part of the primary monitor left free by panels and docks; nullopt without a primary monitor.
  virtual std::expected<std::optional<MonitorArea>, std::string> query_work_area() = 0;
  // The whole primary monitor; nullopt when the system reports none.
  virtual std::expected<std::optional<MonitorArea>, std::string> query_primary_monitor() = 0;
};

}  // namespace vantrel::state
