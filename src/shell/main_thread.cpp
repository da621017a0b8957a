#include "shell/main_thread.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <glib.h>

namespace vantrel::shell {

namespace {

struct Posted {
  std::move_only_function<void()> work;
};

gboolean run_posted(gpointer data) {
  auto* posted = static_cast<Posted*>(data);
  try {
    posted->work();
  } catch (...) {
    // Work posted here owns its errors; one that escapes must not take the main loop down.
  }
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<Posted*>(data); }

// Every caller waiting for the main thread waits here, so that the loop's end lets them all go at once.
struct Waiters {
  std::mutex mutex;
  std::condition_variable changed;
  bool loop_ended = false;
};

Waiters& waiters() {
  static Waiters instance;
  return instance;
}

}  // namespace

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

// Always through a source of the main context: g_main_context_invoke would run the work at once on any
// thread that can take the context over, which off the main thread is whenever the loop is between turns.
void post_to_main(std::move_only_function<void()> work) {
  auto posted = std::make_unique<Posted>(Posted{std::move(work)});
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, posted.release(), free_posted);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

void set_main_loop_ended(bool ended) {
  Waiters& all = waiters();
  {
    std::lock_guard lock(all.mutex);
    all.loop_ended = ended;
  }
  all.changed.notify_all();
}

std::expected<void, std::string> MainThread::run_on_main(std::move_only_function<void()> work,
                                                        std::chrono::milliseconds time_limit) {
  return shell::run_on_main(std::move(work), time_limit);
}

namespace detail {

std::expected<void, std::string> post_and_wait(std::move_only_function<void()> work,
                                               std::chrono::milliseconds time_limit) {
  Waiters& all = waiters();
  {
    // Work posted now would never run: nothing turns the loop any more.
    std::lock_guard lock(all.mutex);
    if (all.loop_ended) return std::unexpected(std::string(kMainLoopEnded));
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  post_to_main([done, work = std::move(work)]() mutable {
    struct Signal {
      std::atomic<bool>& done;
      ~Signal() {
        Waiters& all = waiters();
        {
          std::lock_guard lock(all.mutex);
          done = true;
        }
        all.changed.notify_all();
      }
    } signal{*done};
    work();
  });
  std::unique_lock lock(all.mutex);
  if (all.changed.wait_for(lock, time_limit, [&] { return done->load() || all.loop_ended; }) && done->load()) {
    return {};
  }
  return std::unexpected(std::string(all.loop_ended ? kMainLoopEnded : kMainThreadTimeout));
}

}  // namespace detail

}  // namespace vantrel::shell
