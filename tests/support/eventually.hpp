#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace vantrel::testing {

// Polls until the condition holds or the limit has passed; answers whether it held. The limit only
// catches a hang: a test never asserts how long the wait took.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace vantrel::testing
