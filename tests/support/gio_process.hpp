#pragma once

// Helpers for programs that tests start through GIO. Header-only: only the shell's tests link GIO.

#include <chrono>
#include <csignal>

#include <gio/gio.h>

namespace vantrel::testing {

// Sends SIGTERM and waits for the program to end, killing it when it has not ended within the limit.
inline void stop_subprocess(GSubprocess* process, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  if (process == nullptr) return;
  g_subprocess_send_signal(process, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The identifier is cleared once GLib has seen the program end.
  while (g_subprocess_get_identifier(process) != nullptr && std::chrono::steady_clock::now() < deadline) {
    g_usleep(10000);
  }
  if (g_subprocess_get_identifier(process) != nullptr) g_subprocess_force_exit(process);
  g_subprocess_wait(process, nullptr, nullptr);
}

}  // namespace vantrel::testing
