#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "config/app_config.hpp"
#include "state/guarded.hpp"
#include "state/work_area.hpp"

namespace vantrel::shell {

// The smallest inner size a restored window gets, in physical pixels.
inline constexpr std::uint32_t kRestoreMinWidth = 1000;
inline constexpr std::uint32_t kRestoreMinHeight = 720;
// How long moves and resizes must pause before the geometry is recorded.
inline constexpr std::chrono::milliseconds kWindowStateSettle{250};

struct WindowPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;

  bool operator==(const WindowPosition&) const = default;
};

// How to bring back a saved geometry: the inner size, then the saved position, or centring when the
// saved rectangle overlaps no monitor (all in physical pixels).
struct RestorePlan {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<WindowPosition> position;

  bool operator==(const RestorePlan&) const = default;
};

// Strict on every side: a rectangle that only touches the monitor's edge does not overlap it.
bool overlaps_monitor(const config::WindowGeometry& saved, const state::MonitorArea& monitor);
// The size never exceeds the largest of the work areas (a saved 100000x100000 would make a window of
// gigabytes) nor what GTK takes as a size, whatever the file says.
RestorePlan plan_window_restore(const config::WindowGeometry& saved, std::span<const state::MonitorArea> monitors,
                                std::span<const state::MonitorArea> work_areas);
// The position that centres an outer size on a monitor.
WindowPosition centred_position(std::uint32_t width, std::uint32_t height, const state::MonitorArea& monitor);

// What the window says about itself when its geometry is recorded.
struct WindowSnapshot {
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  // Inner size and outer position in physical pixels; none when they cannot be read.
  std::optional<config::WindowGeometry> geometry;
};

// Keeps the configuration's window geometry equal to the main window's last normal geometry. The
// configuration file is not written here; the geometry reaches it with the next save.
class WindowStateRecorder {
 public:
  // Runs work once after a delay, on the thread that may read the window.
  using Schedule = std::function<void(std::chrono::milliseconds delay, std::function<void()> work)>;

  struct Hooks {
    std::function<WindowSnapshot()> read_window;
    Schedule schedule;
  };

  WindowStateRecorder(std::atomic<std::uint64_t>& generation, state::Guarded<config::AppConfig>& config, Hooks hooks,
                      std::chrono::milliseconds settle = kWindowStateSettle);

  // A move or resize: records once the window has settled for the settle time.
  void on_moved_or_resized();
  // The body of one debounce: records only when no move or resize came after the one that started it.
  void window_state_debounce(std::uint64_t generation);
  // Stores the current geometry unless the window is maximized, minimized or fullscreen.
  void record_window_state();

 private:
  std::atomic<std::uint64_t>& generation_;
  state::Guarded<config::AppConfig>& config_;
  Hooks hooks_;
  std::chrono::milliseconds settle_;
};

// Sets the configuration's window geometry; false when it already held exactly these values.
bool store_window_geometry(config::AppConfig& config, const config::WindowGeometry& geometry);

}  // namespace vantrel::shell
