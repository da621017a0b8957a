/*
 * Keeps what the adb server last said about attached devices in a guarded slot and turns each
 * probe outcome into one state change plus at most one log line. refresh_transports runs one query
 * and passes it to record_probe_result, and tracker_snapshot hands readers a copy.
 */
#include "device/tracker_state.hpp"

#include <fmt/format.h>

#include "config/logger.hpp"

namespace vantrel::device {

void record_probe_result(TrackerSlot& tracker, const std::expected<TransportLists, std::string>& result) {
  std::optional<std::string> recovered_from;
  bool new_failure = false;
  tracker.with([&](TrackerState& state) {
    if (result) {
      recovered_from = std::exchange(state.last_error, std::nullopt);
      state.not_ready = result->notReady;
      state.online = result->online;
    } else {
      // The failure is new only when its text differs from the stored one, so a probe that keeps
      // failing the same way warns once, not on every run.
      new_failure = state.last_error != result.error();
      state.last_error = result.error();
    }
  });
  // Logged after the lock is released; the texts are the ones stored.
  if (recovered_from) {
    config::log_info("device", fmt::format("连接标识探测已恢复（此前失败原因：{}）", *recovered_from));
  }
  if (new_failure) {
    config::log_warn("device", fmt::format("连接标识探测失败：{}（沿用上一次成功的结果）", result.error()));
  }
}

TrackerState tracker_snapshot(TrackerSlot& tracker) { return tracker.copy(); }

void refresh_transports(const AdbServerAccess& access, TrackerSlot& tracker) {
  record_probe_result(tracker, query_host_devices(access));
}

}  // namespace vantrel::device
