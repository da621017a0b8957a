#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <expected>
#include <string>

namespace vantrel::shell {

// The pixel size of a window icon for a base size at a scale: rounded, halves away from zero, kept
// within the signed 32-bit range (not-a-number gives 0).
std::int32_t window_icon_size(int base_size, double scale);

// Set-up steps for the main window, main thread. The window's own large (32) and small (16) icons from
// the program's artwork at the window's scale; a failure is logged under "app" and leaves the default
// icon. Then the system frame and title bar go while the content keeps its size.
void set_window_icons(GtkWindow* window);
void remove_window_frame(GtkWindow* window);

}  // namespace vantrel::shell
