#pragma once

#include <optional>

#include <gtk/gtk.h>

namespace vantrel::shell {

// Width of the band along the edges of a frameless window that resizes it.
inline constexpr double kResizeBorder = 6.0;

// What decides whether a point of the view resizes the window.
struct FrameState {
  bool decorated = true;
  bool resizable = true;
  bool maximized = false;
  int width = 0;  // of the view, which fills the window
  int height = 0;
};

// The edge that a press at (x, y) of the view resizes: only a frameless, resizable window that is not
// maximised has one, within kResizeBorder of its sides; corners take precedence over sides.
std::optional<GdkWindowEdge> resize_edge_at(const FrameState& frame, double x, double y);

// The cursor shown over an edge.
const char* resize_cursor_name(GdkWindowEdge edge);

// Moving and resizing a window without a title bar. The page starts a move itself ("start dragging")
// after a press that did not resize; that press's place and time are what the move begins from.
// Main thread only.
class FramelessDrag {
 public:
  // Begins a resize when the press is on an edge (true: the press is taken), else remembers the press.
  bool on_button_press(GtkWindow* window, GtkWidget* view, const GdkEventButton& event);
  // Shows the resize cursor over an edge (true: the motion is taken).
  bool on_motion(GtkWindow* window, GtkWidget* view, const GdkEventMotion& event);
  // Moves the window with the pointer from the last primary press, or from where the pointer is now.
  void begin_move(GtkWindow* window);

 private:
  struct Press {
    double x_root = 0;
    double y_root = 0;
    guint32 time = GDK_CURRENT_TIME;
    bool valid = false;
  } last_press_;
};

}  // namespace vantrel::shell
