/*
 * Connects the geometry logic to a GTK window, converting between GTK's logical pixels and the
 * stored physical ones by the widget's scale factor. read_window_snapshot multiplies by the scale,
 * and restore_window_geometry divides back, rounding sizes up and positions down.
 * WindowGeometryKeeper passes window events to a WindowStateRecorder whose reads go through its
 * window pointer and whose delays go to its ContextTimers. It holds the pointer weakly, so the
 * pointer turns null once the window is finalized.
 */
#include "shell/window_geometry_gtk.hpp"

#include <algorithm>
#include <cmath>

#include "platform/main_thread_check.hpp"
#include "shell/desktop_monitors.hpp"

namespace vantrel::shell {
namespace {

// The floor of 1 keeps to_logical from dividing by zero and keeps a snapshot from multiplying a
// size down to zero.
int window_scale(GtkWindow* window) { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window))); }

// GTK places windows in logical pixels; the stored geometry is physical.
int to_logical(std::int64_t physical, int scale, bool round_up) {
  const double logical = static_cast<double>(physical) / scale;
  // At scale 2, a width of 1001 becomes 500.5 and rounds up to 501, so the window is not smaller
  // than planned; a position of -3 becomes -1.5 and floors to -2.
  return static_cast<int>(round_up ? std::ceil(logical) : std::floor(logical));
}

}  // namespace

WindowSnapshot read_window_snapshot(GtkWindow* window) {
  platform::assert_main_thread();
  WindowSnapshot snapshot;
  // A null window yields all-false flags and no geometry, which record_window_state treats as
  // nothing to store.
  if (window == nullptr) return snapshot;
  // Before the widget is realized there is no native window, and the flags stay false.
  if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window)); native != nullptr) {
    const GdkWindowState state = gdk_window_get_state(native);
    snapshot.maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    snapshot.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    snapshot.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  }
  // A hidden window's position is GTK's outdated request, not where the window was.
  if (!gtk_widget_get_mapped(GTK_WIDGET(window))) return snapshot;
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
  gtk_window_get_size(window, &width, &height);
  gtk_window_get_position(window, &x, &y);
  // A non-positive size leaves the geometry empty, so nothing is stored.
  if (width <= 0 || height <= 0) return snapshot;
  const int scale = window_scale(window);
  // At scale 2, a 640x400 window at (10, 20) is stored as 1280x800 at (20, 40).
  snapshot.geometry = config::WindowGeometry{static_cast<std::uint32_t>(width) * scale,
                                             static_cast<std::uint32_t>(height) * scale, x * scale, y * scale};
  return snapshot;
}

void restore_window_geometry(GtkWindow* window, const std::optional<config::WindowGeometry>& saved) {
  platform::assert_main_thread();
  if (window == nullptr || !saved) return;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  const std::vector<state::MonitorArea> monitors = physical_monitors(display);
  // Monitors and work areas are read at call time, so the plan follows the current layout.
  const RestorePlan plan = plan_window_restore(*saved, monitors, physical_work_areas(display));
  const int scale = window_scale(window);
  gtk_window_resize(window, to_logical(plan.width, scale, true), to_logical(plan.height, scale, true));
  if (plan.position) {
    // A kept position ends the restore, so no centring follows.
    gtk_window_move(window, to_logical(plan.position->x, scale, false), to_logical(plan.position->y, scale, false));
    return;
  }
  if (GdkMonitor* monitor = primary_gdk_monitor(display); monitor != nullptr) {
    // Centres the planned size on the primary monitor's physical area.
    const WindowPosition centre = centred_position(plan.width, plan.height, physical_monitor_area(monitor));
    gtk_window_move(window, to_logical(centre.x, scale, false), to_logical(centre.y, scale, false));
  } else {
    // Without a primary monitor, GTK's own centring is used.
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }
}

WindowGeometryKeeper::WindowGeometryKeeper(GtkWindow* window, state::Guarded<config::AppConfig>& config,
                                           std::atomic<std::uint64_t>& generation,
                                           std::chrono::milliseconds settle)
    : window_(window),
      recorder_(generation, config,
                {[this] { return read_window_snapshot(window_); },
                 [this](std::chrono::milliseconds delay, std::function<void()> work) {
                   // timers_ is declared before recorder_, so it exists when this hook can first
                   // be called.
                   timers_.schedule(delay, std::move(work));
                 }},
                settle) {
  // Once the window is finalized, GTK sets window_ to null, and snapshots then come back empty.
  if (window_ != nullptr) g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
}

WindowGeometryKeeper::~WindowGeometryKeeper() {
  // Removing the weak pointer stops GObject from writing into this keeper after it is destroyed.
  if (window_ != nullptr) g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
}

void WindowGeometryKeeper::on_window_event(WindowEvent event) {
  platform::assert_main_thread();
  switch (event) {
    case WindowEvent::Moved:
    case WindowEvent::Resized:
      recorder_.on_moved_or_resized();
      break;
    case WindowEvent::CloseRequested:
      // A close request records at once, so a move made within the settle time before closing is
      // not lost.
      recorder_.record_window_state();
      break;
    case WindowEvent::Destroyed:
      break;
  }
}

void WindowGeometryKeeper::record_window_state() { recorder_.record_window_state(); }

}  // namespace vantrel::shell
