#pragma once

#include <atomic>

namespace vantrel::shell {

// Set once the program is on its way out (exit request, tray quit, the interface's quit); never
// cleared. Second launches are ignored while it is set.
inline std::atomic<bool> app_exiting{false};

// Set while the interface keeps the main window hidden in the tray; showing the window clears it.
// Fallback shows leave a window hidden to the tray alone.
inline std::atomic<bool> main_window_hidden_to_tray{false};

}  // namespace vantrel::shell
