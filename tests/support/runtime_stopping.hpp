#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "platform/async_runtime.hpp"

namespace vantrel::testing {

// How a test hands work to one of the runtime's queues: &Runtime::post_task, post_blocking or post_serial.
using RuntimePost = void (platform::Runtime::*)(std::move_only_function<void()>);

// Runs `action` on a thread of its own once the runtime's stop() is under way, which a test needs to let
// go of work that the stop waits for. The test holds the queue that `post_to_held` feeds with work of its
// own (every thread of a pool, or the serial queue), so a probe posted there cannot run: once one is
// gone right after its post, the stop has refused it. Gives up waiting after 60 s, so that a test never
// hangs; a probe that ran fails the test, as the queue was not held.
inline std::jthread once_runtime_stopping(platform::Runtime& runtime, RuntimePost post_to_held,
                                          std::function<void()> action) {
  return std::jthread([&runtime, post_to_held, action = std::move(action)] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto ran = std::make_shared<std::atomic<bool>>(false);
    for (;;) {
      auto probe = std::make_shared<int>(0);
      (runtime.*post_to_held)([probe, ran] { *ran = true; });
      // The count first: a probe that ran between the two reads would look refused. The fence makes a run
      // that the count shows gone visible in `ran`.
      const bool gone = probe.use_count() == 1;
      std::atomic_thread_fence(std::memory_order_acquire);
      if (*ran) {
        ADD_FAILURE() << "a probe ran: the queue it was posted to is not held";
        break;
      }
      if (gone || std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    action();
  });
}

}  // namespace vantrel::testing
