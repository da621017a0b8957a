#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "config/config_writer.hpp"
#include "device/adb_client.hpp"
#include "device/status_cache.hpp"

namespace vantrel::device {

struct TrackerTimings {
  // Pauses after consecutive failures: the first, the second, ... and the last one from then on.
  std::array<std::chrono::milliseconds, 5> back_off{std::chrono::seconds(1), std::chrono::seconds(2),
                                                    std::chrono::seconds(5), std::chrono::seconds(10),
                                                    std::chrono::seconds(30)};
  // How often ended sessions are reaped and a registered runtime install is looked for.
  std::chrono::milliseconds tick{500};
};

// The pause before the next attempt after `failures` consecutive failures (0 for the first).
std::chrono::milliseconds retry_pause(const TrackerTimings& timings, std::size_t failures);

// What the tracking loop reads, writes and calls.
struct DeviceTrackerLinks {
  DeviceStatusSources statuses;  // its configuration is the one the repairs write
  AdbServerAccess access{};
  // Writes the repairs (over the statuses' configuration); null: nothing is repaired.
  config::ConfigWriter* config_writer = nullptr;
  // While a runtime install is registered the loop neither talks to the adb server nor reaps sessions.
  std::function<bool()> install_registered{};
  // Records the exits of ended sessions and publishes them.
  std::function<void()> reap_ended_sessions{};
  TrackerTimings timings{};
};

// The thread that follows the adb server's device list for the whole run: it checks the server's
// protocol version, subscribes to its device changes, records every list, repairs the USB devices'
// connection ids in the configuration and emits "device-status" when the statuses changed; it reaps
// ended sessions every tick; after failures it retries with growing pauses; while a runtime install is
// registered it only waits. It ends when asked to stop (or when the program's stop token is set).
class DeviceTracker {
 public:
  DeviceTracker(DeviceTrackerLinks links, std::stop_token program_stop);
  // Stops and joins.
  ~DeviceTracker();
  DeviceTracker(const DeviceTracker&) = delete;
  DeviceTracker& operator=(const DeviceTracker&) = delete;

  // Asks the loop to end and waits for it. Every wait of the loop watches the stop signal or is bounded
  // by the adb client's time limits, so this returns within about one of them.
  void stop();

 private:
  struct StopForwarder {
    std::jthread* thread;
    void operator()() const noexcept { thread->request_stop(); }
  };

  DeviceTrackerLinks links_;
  std::jthread thread_;
  // After the thread, so it goes first and never reaches a joined thread.
  std::optional<std::stop_callback<StopForwarder>> program_stop_;
};

}  // namespace vantrel::device
