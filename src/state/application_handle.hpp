#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vantrel::state {

struct AppState;

// A monitor's position and size in physical pixels.
struct MonitorArea {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const MonitorArea&) const = default;
};

// What the core may ask of the running application. The shell implements it; tests fake it.
class ApplicationHandle {
 public:
  virtual ~ApplicationHandle() = default;

  // The shared state; registered by the set-up before any caller can reach it.
  virtual AppState& app_state() = 0;
  // Sends an event to the interface. Callers ignore failures.
  virtual void emit_event(std::string_view name, const nlohmann::ordered_json& payload) = 0;
  // Asks the window system (on its own thread) for the primary monitor; nullopt when it reports none.
  virtual std::expected<std::optional<MonitorArea>, std::string> query_primary_monitor() = 0;

  std::string package_version() const { return VANTREL_VERSION; }
};

}  // namespace vantrel::state
