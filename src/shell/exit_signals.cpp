/*
 * Installs GLib Unix-signal sources for SIGHUP, SIGTERM and SIGINT, skipping any signal that is
 * already ignored. Each firing reaches on_signal with its number through a Watch stored in
 * watches_.
 */
#include "shell/exit_signals.hpp"

#include <csignal>

#include <glib-unix.h>

namespace vantrel::shell {

namespace {

constexpr int kExitSignals[] = {SIGHUP, SIGTERM, SIGINT};

bool ignored_now(int signal_number) {
  struct sigaction current {};
  // Only a plain SIG_IGN disposition counts. A failed query, or a handler set with SA_SIGINFO,
  // means the signal is watched.
  return ::sigaction(signal_number, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
         current.sa_handler == SIG_IGN;
}

}  // namespace

ExitSignals::ExitSignals(std::function<void(int signal_number)> on_signal) : on_signal_(std::move(on_signal)) {
  // Reserved up front: the sources keep pointers into it.
  watches_.reserve(std::size(kExitSignals));
  for (const int signal_number : kExitSignals) {
    if (ignored_now(signal_number)) continue;
    Watch& watch = watches_.emplace_back(Watch{this, signal_number});
    sources_.push_back(g_unix_signal_add(
        signal_number,
        [](gpointer data) -> gboolean {
          const auto* fired = static_cast<Watch*>(data);
          if (fired->owner->on_signal_) fired->owner->on_signal_(fired->signal_number);
          // Staying installed lets a repeated signal reach on_signal again.
          return G_SOURCE_CONTINUE;
        },
        &watch));
  }
}

ExitSignals::~ExitSignals() {
  // Removing the sources in the destructor body, before the members are freed, keeps their
  // callbacks from touching watches_ afterwards.
  for (const unsigned source : sources_) g_source_remove(source);
}

}  // namespace vantrel::shell
