/*
 * Keeps one-shot GLib timeout sources on the main context captured at construction, holding a
 * reference to each until it is pruned after firing or destroyed along with the owner.
 */
#include "shell/context_timers.hpp"

#include <algorithm>
#include <utility>

namespace vantrel::shell {

ContextTimers::ContextTimers() : context_(g_main_context_ref_thread_default()) {}

ContextTimers::~ContextTimers() {
  std::lock_guard lock(mutex_);
  for (GSource* timer : timers_) {
    g_source_destroy(timer);
    g_source_unref(timer);
  }
  g_main_context_unref(context_);
}

void ContextTimers::schedule(std::chrono::milliseconds delay, std::function<void()> work) {
  std::lock_guard lock(mutex_);
  // Fired timers are destroyed by GLib; only the reference kept here is left to drop.
  std::erase_if(timers_, [](GSource* timer) {
    if (!g_source_is_destroyed(timer)) return false;
    g_source_unref(timer);
    return true;
  });
  // A negative delay is clamped to zero, so the work runs as soon as the context gets to it.
  GSource* timer = g_timeout_source_new(static_cast<guint>(std::max<std::chrono::milliseconds::rep>(0, delay.count())));
  g_source_set_callback(
      timer,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(timer, context_);
  timers_.push_back(timer);
}

}  // namespace vantrel::shell
