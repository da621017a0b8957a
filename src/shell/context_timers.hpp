#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

#include <glib.h>

namespace vantrel::shell {

// The shell's one way to run something later: one-shot timers on the main context that was the thread's
// default when the owner was created. Any thread may schedule; the work runs on that context's thread.
// Timers that have not fired yet are cancelled with their owner, so work never outlives what it uses;
// destroy the owner on that thread.
class ContextTimers {
 public:
  ContextTimers();
  ~ContextTimers();
  ContextTimers(const ContextTimers&) = delete;
  ContextTimers& operator=(const ContextTimers&) = delete;

  // Runs work once, delay from now, on that context.
  void schedule(std::chrono::milliseconds delay, std::function<void()> work);

 private:
  GMainContext* context_;
  std::mutex mutex_;
  std::vector<GSource*> timers_;
};

}  // namespace vantrel::shell
