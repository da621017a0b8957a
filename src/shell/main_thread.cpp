#include "shell/main_thread.hpp"

#include <condition_variable>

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

std::expected<void, std::string> MainThread::run_on_main(std::move_only_function<void()> work,
                                                        std::chrono::milliseconds time_limit) {
  return shell::run_on_main(std::move(work), time_limit);
}

namespace detail {

bool post_and_wait(std::move_only_function<void()> work, std::chrono::milliseconds time_limit) {
  struct Done {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
  };
  auto done = std::make_shared<Done>();
  post_to_main([done, work = std::move(work)]() mutable {
    struct Signal {
      Done& d;
      ~Signal() {
        std::lock_guard lock(d.mutex);
        d.done = true;
        d.cv.notify_all();
      }
    } signal{*done};
    work();
  });
  std::unique_lock lock(done->mutex);
  return done->cv.wait_for(lock, time_limit, [&] { return done->done; });
}

}  // namespace detail

}  // namespace vantrel::shell
