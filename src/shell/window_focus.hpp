#pragma once

#include <gtk/gtk.h>

namespace vantrel::shell {

// Main thread. Whether the window holds the input focus as the window system sees it now. GTK's own
// flag follows only once the loop has processed the focus events, which is too late for a caller that
// asks right after giving the focus.
bool window_has_input_focus(GtkWindow* window);

// Main thread. Raises the window and asks for the input focus, sending the request at once. It does
// not wait for the window manager, which grants it on its own time: callers that need the answer
// ask window_has_input_focus from a main-loop timer, never blocking the loop.
void give_window_focus(GtkWindow* window);

}  // namespace vantrel::shell
