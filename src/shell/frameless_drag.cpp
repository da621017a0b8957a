/*
 * Decides where a press on a frameless window's view resizes it, and starts GTK's resize and move
 * drags. edge_under reads the window's flags and the view's allocation into a FrameState, which
 * resize_edge_at maps to an edge without touching GTK, and resize_cursor_name gives that edge's
 * cursor. FramelessDrag remembers the last primary press that did not resize, so a later
 * begin_move starts from that press's root position and time, and each move uses it up.
 */
#include "shell/frameless_drag.hpp"

#include "platform/main_thread_check.hpp"
#include "shell/glib_ptr.hpp"

namespace vantrel::shell {

namespace {

// A null window or view gives no edge; x and y are view coordinates, matched against the view's
// allocated size.
std::optional<GdkWindowEdge> edge_under(GtkWindow* window, GtkWidget* view, double x, double y) {
  if (window == nullptr || view == nullptr) return std::nullopt;
  GtkAllocation allocation;
  gtk_widget_get_allocation(view, &allocation);
  const FrameState frame{gtk_window_get_decorated(window) != FALSE, gtk_window_get_resizable(window) != FALSE,
                         gtk_window_is_maximized(window) != FALSE, allocation.width, allocation.height};
  return resize_edge_at(frame, x, y);
}

}  // namespace

std::optional<GdkWindowEdge> resize_edge_at(const FrameState& frame, double x, double y) {
  if (frame.decorated || !frame.resizable || frame.maximized) return std::nullopt;
  const bool left = x < kResizeBorder;
  const bool right = x >= frame.width - kResizeBorder;
  const bool top = y < kResizeBorder;
  const bool bottom = y >= frame.height - kResizeBorder;
  // Corners are tested first: in an 800×600 view the point (2, 3) has left (2 < 6) and top (3 < 6)
  // both true and gives north-west, not north; right needs x >= 794.
  if (top && left) return GDK_WINDOW_EDGE_NORTH_WEST;
  if (top && right) return GDK_WINDOW_EDGE_NORTH_EAST;
  if (bottom && left) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if (bottom && right) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (top) return GDK_WINDOW_EDGE_NORTH;
  if (bottom) return GDK_WINDOW_EDGE_SOUTH;
  if (left) return GDK_WINDOW_EDGE_WEST;
  if (right) return GDK_WINDOW_EDGE_EAST;
  return std::nullopt;
}

const char* resize_cursor_name(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST: return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST: return "ne-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST: return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST: return "se-resize";
    case GDK_WINDOW_EDGE_NORTH: return "n-resize";
    case GDK_WINDOW_EDGE_SOUTH: return "s-resize";
    case GDK_WINDOW_EDGE_WEST: return "w-resize";
    case GDK_WINDOW_EDGE_EAST: return "e-resize";
  }
  // Reached only for a value outside the eight edges above.
  return "default";
}

bool FramelessDrag::on_button_press(GtkWindow* window, GtkWidget* view, const GdkEventButton& event) {
  platform::assert_main_thread();
  // Other buttons and double or triple presses go to the page and leave the remembered press as it
  // was.
  if (event.button != GDK_BUTTON_PRIMARY || event.type != GDK_BUTTON_PRESS) return false;
  if (auto edge = edge_under(window, view, event.x, event.y)) {
    gtk_window_begin_resize_drag(window, *edge, static_cast<gint>(event.button), static_cast<gint>(event.x_root),
                                 static_cast<gint>(event.y_root), event.time);
    return true;
  }
  // Remembered although the press still goes on to the page (false), so the page's later move
  // request starts from this point.
  last_press_ = {event.x_root, event.y_root, event.time, true};
  return false;
}

bool FramelessDrag::on_motion(GtkWindow* window, GtkWidget* view, const GdkEventMotion& event) {
  platform::assert_main_thread();
  // Away from an edge the motion is not taken and goes on to the view.
  const auto edge = edge_under(window, view, event.x, event.y);
  if (!edge) return false;
  GdkWindow* gdk_window = gtk_widget_get_window(view);
  if (gdk_window != nullptr) {
    GObjectPtr<GdkCursor> cursor(
        gdk_cursor_new_from_name(gdk_window_get_display(gdk_window), resize_cursor_name(*edge)));
    gdk_window_set_cursor(gdk_window, cursor.get());
  }
  return true;
}

void FramelessDrag::begin_move(GtkWindow* window) {
  platform::assert_main_thread();
  if (window == nullptr) return;
  gint x = static_cast<gint>(last_press_.x_root);
  gint y = static_cast<gint>(last_press_.y_root);
  guint32 time = last_press_.time;
  // Without a remembered press, the pointer's current screen position and GDK_CURRENT_TIME are
  // used instead; with no pointer device no move starts.
  if (!last_press_.valid) {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    time = GDK_CURRENT_TIME;
  }
  // Each press serves one move: a second begin_move without a new press falls back to the
  // pointer's position.
  last_press_.valid = false;
  gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, time);
}

}  // namespace vantrel::shell
