#pragma once

#include <source_location>

namespace vantrel::platform {

// Whether the caller is the process's first thread: the one that runs main(), initialises GTK and turns
// the window's loop, where every window, web view and tray call must happen.
bool is_main_thread();

namespace detail {
// Names the call that ran off the main thread on standard error and aborts.
[[noreturn]] void abort_off_main_thread(const std::source_location& where);
}  // namespace detail

// In debug builds, aborts a main-thread-only call made from another thread, naming it; a wrong thread
// there corrupts GTK's state long before anything shows. Nothing in builds with NDEBUG.
inline void assert_main_thread([[maybe_unused]] std::source_location where = std::source_location::current()) {
#ifndef NDEBUG
  if (!is_main_thread()) detail::abort_off_main_thread(where);
#endif
}

}  // namespace vantrel::platform
