#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "config/app_config.hpp"
#include "device/device_statuses.hpp"
#include "device/tracker_state.hpp"
#include "state/event_sink.hpp"
#include "state/guarded.hpp"

namespace vantrel::device {

// The last device-status payload computed, with its sequence (inside the payload).
struct StatusCache {
  std::optional<DeviceStatusPayload> last;
  // The highest sequence the interface has been given, by event or by a command's answer. A payload
  // above it is still owed to the interface, even when another reader saw the change first.
  std::uint64_t delivered_sequence = 0;
};

// Everything a status computation reads, and where "device-status" goes.
struct DeviceStatusSources {
  state::Guarded<config::AppConfig>& config;
  TrackerSlot& tracker;
  state::Guarded<StatusCache>& cache;
  // The ids of devices with a running session (the session registry's answer).
  std::function<std::set<std::string>()> running_session_device_ids;
  state::EventSink& events;
};

struct StatusProbe {
  DeviceStatusPayload payload;
  bool changed = false;  // differs from the cached payload (always true for the first)
};

// Computes the payload from the configuration, the tracker's last lists and error and the running
// sessions, numbers it (the cached sequence when unchanged, one more when changed, 1 for the first)
// and stores it as the cache. Holds the cache lock throughout, taking the configuration, tracker and
// session locks one at a time inside; callers hold none of them.
StatusProbe probe_device_statuses(DeviceStatusSources& sources);

// Probes and emits "device-status" when the payload holds a sequence the interface has not been given,
// which is the case after every change.
void emit_device_status(DeviceStatusSources& sources);

// The payload for the interface's own status command: its answer reaches the interface, so it counts
// as delivered. Two reads with nothing changed in between give the same sequence.
DeviceStatusPayload current_device_status(DeviceStatusSources& sources);

// The payload for a reader whose answer does not reach the interface (the local control service's
// state): a change it sees first is still emitted by the next emit_device_status.
DeviceStatusPayload peek_device_status(DeviceStatusSources& sources);

// The status of the configured device with that id, or none; the cache is not touched.
std::optional<DeviceStatus> lookup_device_status(DeviceStatusSources& sources, std::string_view device_id);

}  // namespace vantrel::device
