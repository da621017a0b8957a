#pragma once

#include <chrono>

#include <gtk/gtk.h>

namespace vantrel::shell {

// How long giving the focus waits for the window manager to hand it over.
inline constexpr std::chrono::milliseconds kFocusSettle{100};

// Main thread. Whether the window holds the input focus as the window system sees it now. GTK's own
// flag follows only once the loop has processed the focus events, which is too late for a caller that
// asks right after giving the focus.
bool window_has_input_focus(GtkWindow* window);

// Main thread. Raises the window and asks for the input focus, then waits up to settle for the window
// system to grant it, so that a following window_has_input_focus tells whether it did.
void give_window_focus(GtkWindow* window, std::chrono::milliseconds settle = kFocusSettle);

}  // namespace vantrel::shell
