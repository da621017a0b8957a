#pragma once

#include <atomic>
#include <cstdint>

#include "device/wireless_scan_cancel.hpp"

namespace vantrel::shell {

// The process-wide flags, read and written atomically without locks (the scan cancel takes a short lock
// of its own). The Application owns the one set; whatever reads or writes them gets it by reference.
struct AppFlags {
  // Set once the program is on its way out (exit request, tray quit, the interface's quit); never
  // cleared. Second launches are ignored while it is set.
  std::atomic<bool> app_exiting{false};

  // Set while the interface keeps the main window hidden in the tray; showing the window clears it.
  // Fallback shows leave a window hidden to the tray alone.
  std::atomic<bool> main_window_hidden_to_tray{false};

  // Raised by every move or resize of the main window; a debounce records only if it is still the
  // value its own event raised it to.
  std::atomic<std::uint64_t> window_state_generation{0};
  // The interface's scan cancel ends every scan, sweep and port search running at that moment; each takes
  // a flag of its own when it starts, so a new one never revives one already cancelled.
  device::WirelessScanCancel wireless_scan_cancel;
};

}  // namespace vantrel::shell
