#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace vantrel::platform {

struct RuntimeSizes {
  std::size_t task_threads = 0;
  std::size_t blocking_threads = 0;
};

// One per core (at least two) for tasks; a fixed number of threads for work that waits on children,
// the network or the disk.
RuntimeSizes default_runtime_sizes();

// The program's asynchronous runtime: a task pool for work handed to the runtime as a task, and a
// separate blocking pool for work that waits on the outside world, so a slow child process or
// download never holds up the tasks.
class Runtime {
 public:
  explicit Runtime(RuntimeSizes sizes = default_runtime_sizes());
  // Stops, as stop() does.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Any thread. Work posted after stop() is dropped. Work that throws ends there; nothing escapes.
  void post_task(std::move_only_function<void()> work);
  void post_blocking(std::move_only_function<void()> work);
  // On the blocking pool, one at a time in the order posted: edits that must not overtake each other.
  // Work waiting here holds up only later serial work.
  void post_serial(std::move_only_function<void()> work);

  // Waits until the serial work posted before this call has run, at most time_limit, so that stop()
  // drops none of it. False when the limit passed first or the runtime was already stopped.
  bool drain_serial(std::chrono::milliseconds time_limit);

  // Drops the work that has not started, destroying it before this returns (on the caller's thread), and
  // returns once the running work has ended. Running work that waits watches its owner's stop token or
  // has a time limit, so this wait is bounded too.
  void stop();

 private:
  struct Pools;
  std::unique_ptr<Pools> pools_;
};

}  // namespace vantrel::platform
