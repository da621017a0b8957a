#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>

namespace vantrel::state {

// Runs work on the window system's own thread, for the few core steps that must happen there. The
// shell implements it; tests run the work on a thread of their choosing.
class MainThreadPoster {
 public:
  virtual ~MainThreadPoster() = default;
  // Runs work there and waits at most time_limit for it (on that thread itself it runs at once). A
  // time-out is an error text; the work may still run later, so it must own everything it touches.
  virtual std::expected<void, std::string> run_on_main(std::move_only_function<void()> work,
                                                       std::chrono::milliseconds time_limit) = 0;
};

}  // namespace vantrel::state
