#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <gtk/gtk.h>

#include "config/app_config.hpp"
#include "shell/context_timers.hpp"
#include "shell/main_window.hpp"
#include "shell/window_geometry.hpp"
#include "state/guarded.hpp"

namespace vantrel::shell {

// The window's maximized, minimized and fullscreen states with its inner size and outer position in
// physical pixels (no geometry while the window is hidden). Main thread.
WindowSnapshot read_window_snapshot(GtkWindow* window);

// Brings back a saved geometry: the size (at least 1000 x 720 physical pixels), then the saved position
// when the saved rectangle overlaps a monitor, else the window is centred. Nothing saved: the window
// keeps its size and placement. Main thread.
void restore_window_geometry(GtkWindow* window, const std::optional<config::WindowGeometry>& saved);

// Records the main window's geometry into the shared configuration: 250 ms after the last of a run of
// moves and resizes, and at once on a close request. Lives on the main thread; its timers belong to
// the main context current at construction and are cancelled when it is destroyed.
class WindowGeometryKeeper {
 public:
  // generation: the flags' window_state_generation.
  WindowGeometryKeeper(GtkWindow* window, state::Guarded<config::AppConfig>& config,
                       std::atomic<std::uint64_t>& generation, std::chrono::milliseconds settle = kWindowStateSettle);
  ~WindowGeometryKeeper();
  WindowGeometryKeeper(const WindowGeometryKeeper&) = delete;
  WindowGeometryKeeper& operator=(const WindowGeometryKeeper&) = delete;

  // The window-event hook.
  void on_window_event(WindowEvent event);
  // Also called by the exit-request handling.
  void record_window_state();

 private:
  GtkWindow* window_;  // cleared by GTK when the window is finalized
  ContextTimers timers_;
  WindowStateRecorder recorder_;
};

}  // namespace vantrel::shell
