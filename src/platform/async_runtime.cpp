#include "platform/async_runtime.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>

namespace vantrel::platform {

namespace {

constexpr std::size_t kBlockingThreads = 16;

}  // namespace

struct Runtime::Pools {
  // A pool whose queued work, its strands' included, can be destroyed while the pool stays: the pool's
  // own destructor would do it only when the Runtime goes, after the state that the work refers to.
  class ThreadPool : public asio::thread_pool {
   public:
    using asio::thread_pool::thread_pool;
    using asio::execution_context::shutdown;
  };

  explicit Pools(const RuntimeSizes& sizes)
      : tasks(std::max<std::size_t>(1, sizes.task_threads)),
        blocking(std::max<std::size_t>(1, sizes.blocking_threads)),
        serial(asio::make_strand(blocking)) {}

  template <typename Executor>
  void post(const Executor& executor, std::move_only_function<void()> work) {
    // Under the lock stop() takes to set the flag: once it is set nothing more is queued, so the work
    // stop() destroys is all there will ever be.
    std::shared_lock open(posting);
    if (stopped.load()) return;
    asio::post(executor, [this, work = std::move(work)]() mutable {
      // Queued work that had not started when stop() began stays undone, even where a thread of the pool
      // got free before the pool itself was stopped.
      if (stopped.load()) return;
      try {
        work();
      } catch (...) {
        // Posted work owns its errors; one that escapes must not end a pool thread.
      }
    });
  }

  ThreadPool tasks;
  ThreadPool blocking;
  asio::strand<asio::thread_pool::executor_type> serial;
  std::atomic<bool> stopped{false};
  std::shared_mutex posting;
  std::mutex stop_mutex;
};

RuntimeSizes default_runtime_sizes() {
  return {std::max<std::size_t>(2, std::thread::hardware_concurrency()), kBlockingThreads};
}

Runtime::Runtime(RuntimeSizes sizes) : pools_(std::make_unique<Pools>(sizes)) {}

Runtime::~Runtime() { stop(); }

void Runtime::post_task(std::move_only_function<void()> work) {
  pools_->post(pools_->tasks.get_executor(), std::move(work));
}

void Runtime::post_blocking(std::move_only_function<void()> work) {
  pools_->post(pools_->blocking.get_executor(), std::move(work));
}

void Runtime::post_serial(std::move_only_function<void()> work) { pools_->post(pools_->serial, std::move(work)); }

bool Runtime::drain_serial(std::chrono::milliseconds time_limit) {
  struct Mark {
    std::mutex mutex;
    std::condition_variable reached;
    bool done = false;
  };
  auto mark = std::make_shared<Mark>();
  if (pools_->stopped.load()) return false;
  // The strand runs its work in posting order, so the mark runs after everything queued before it.
  pools_->post(pools_->serial, [mark] {
    {
      std::lock_guard lock(mark->mutex);
      mark->done = true;
    }
    mark->reached.notify_all();
  });
  std::unique_lock lock(mark->mutex);
  return mark->reached.wait_for(lock, time_limit, [&] { return mark->done; });
}

void Runtime::stop() {
  std::lock_guard lock(pools_->stop_mutex);
  {
    std::unique_lock closing(pools_->posting);
    pools_->stopped = true;
  }
  pools_->tasks.stop();
  pools_->blocking.stop();
  pools_->tasks.join();
  pools_->blocking.join();
  // The work that never started is destroyed here and now, on the caller's thread, while whatever it
  // holds references to is still alive.
  pools_->tasks.shutdown();
  pools_->blocking.shutdown();
}

}  // namespace vantrel::platform
