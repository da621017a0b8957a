#pragma once

#include <chrono>
#include <memory>
#include <stop_token>

#include "device/mdns_polling.hpp"

namespace vantrel::testing {

// A polling window whose clock moves only when the loop pauses, and then at once: the number of polls in
// it is the window's over the pause, however slowly the machine answers them.
inline device::MdnsPolling paced_polling(std::chrono::milliseconds window, std::chrono::milliseconds max_pause) {
  device::MdnsPolling polling;
  polling.window = window;
  polling.max_pause = max_pause;
  auto now = std::make_shared<std::chrono::steady_clock::time_point>();
  polling.clock.now = [now] { return *now; };
  polling.clock.pause = [now](std::chrono::milliseconds pause, std::stop_token) { *now += pause; };
  return polling;
}

}  // namespace vantrel::testing
