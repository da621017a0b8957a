#include "shell/window_focus.hpp"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "platform/main_thread_check.hpp"

namespace vantrel::shell {

namespace {

#ifdef GDK_WINDOWING_X11
// The focus may sit on a child of the toplevel (GDK keeps a focus window inside each one), so the
// focused window counts when it or one of its ancestors is ours.
bool x11_focus_within(GdkWindow* toplevel) {
  GdkDisplay* display = gdk_window_get_display(toplevel);
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const Window own = GDK_WINDOW_XID(toplevel);
  gdk_x11_display_error_trap_push(display);
  Window focus = None;
  int revert = 0;
  XGetInputFocus(xdisplay, &focus, &revert);
  bool within = false;
  // Window trees are shallow; the bound only guards against a tree that changes under the walk.
  for (int depth = 0; depth < 32 && focus != None && focus != PointerRoot; ++depth) {
    if (focus == own) {
      within = true;
      break;
    }
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(xdisplay, focus, &root, &parent, &children, &count) == 0) break;
    if (children != nullptr) XFree(children);
    if (focus == root) break;
    focus = parent;
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  return within;
}
#endif

}  // namespace

bool window_has_input_focus(GtkWindow* window) {
  platform::assert_main_thread();
#ifdef GDK_WINDOWING_X11
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  if (native != nullptr && GDK_IS_X11_WINDOW(native)) {
    return gtk_widget_get_mapped(GTK_WIDGET(window)) && x11_focus_within(native);
  }
#endif
  return gtk_window_is_active(window) != FALSE;
}

void give_window_focus(GtkWindow* window) {
  platform::assert_main_thread();
  gtk_window_present(window);
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  // The request goes out with the next flush; a window manager then decides on its own time.
  if (native != nullptr) gdk_display_flush(gdk_window_get_display(native));
}

}  // namespace vantrel::shell
