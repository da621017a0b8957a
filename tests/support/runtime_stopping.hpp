#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/async_runtime.hpp"

namespace vantrel::testing {

// Runs `action` on a thread of its own once the runtime's stop() is under way, which a test needs to let
// go of work that the stop waits for. The stop is seen by its refusal of new work: from then on post()
// destroys the work unrun, which a probe's reference count shows. Gives up waiting after 30 s.
inline std::jthread once_runtime_stopping(platform::Runtime& runtime, std::function<void()> action) {
  return std::jthread([&runtime, action = std::move(action)] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      auto probe = std::make_shared<int>(0);
      runtime.post_task([probe] {});
      if (probe.use_count() == 1 || std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    action();
  });
}

}  // namespace vantrel::testing
