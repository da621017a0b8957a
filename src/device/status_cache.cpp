/*
 * Builds the device-status payload from the configuration, a tracker snapshot and the running
 * sessions, then numbers it against a lock-guarded cache. Every entry point except the
 * single-device lookup runs probe_into under that lock. probe_into compares the new payload with
 * the last one, keeps or advances the sequence, and stores the result. The delivered sequence then
 * decides whether emit_device_status still owes an event. current_device_status raises it, because
 * its answer reaches the interface.
 */
#include "device/status_cache.hpp"

#include <algorithm>

#include "config/device_list.hpp"
#include "config/user_error.hpp"

namespace vantrel::device {
namespace {

// The payload as things are now, without its sequence.
DeviceStatusPayload compute_payload(DeviceStatusSources& sources) {
  DeviceStatusPayload payload;
  // The devices and device list are copied under the configuration lock, which is released again
  // before the tracker is read.
  sources.config.with([&](const config::AppConfig& config) {
    payload.devices = config.devices;
    payload.deviceList = config.deviceList;
  });
  const TrackerState tracker = tracker_snapshot(sources.tracker);
  const std::set<std::string> running =
      sources.running_session_device_ids ? sources.running_session_device_ids() : std::set<std::string>{};
  payload.statuses = compute_device_statuses(payload.devices, tracker.online, running);
  payload.probed = tracker.online.has_value();
  // stale is set only when the tracker holds both an online list and an error.
  payload.stale = tracker.last_error.has_value() && payload.probed;
  if (tracker.last_error) {
    payload.error =
        config::user_error_with_detail(config::make_user_error("device.statusProbeFailed"), *tracker.last_error);
  }
  return payload;
}

// The caller holds the cache lock.
StatusProbe probe_into(DeviceStatusSources& sources, StatusCache& cache) {
  StatusProbe probe{compute_payload(sources), true};
  if (cache.last) {
    probe.changed = !same_status_content(probe.payload, *cache.last);
    const std::uint64_t cached = cache.last->statusSequence;
    // Unchanged content keeps the cached number, so repeated probes give the same sequence; a
    // change advances it through next_status_sequence.
    probe.payload.statusSequence = probe.changed ? next_status_sequence(cached) : cached;
  } else {
    probe.payload.statusSequence = 1;
  }
  // Stored even when unchanged, so the cache always holds the latest payload.
  cache.last = probe.payload;
  return probe;
}

}  // namespace

StatusProbe probe_device_statuses(DeviceStatusSources& sources) {
  return sources.cache.with([&](StatusCache& cache) { return probe_into(sources, cache); });
}

void emit_device_status(DeviceStatusSources& sources) {
  std::optional<DeviceStatusPayload> owed = sources.cache.with([&](StatusCache& cache) {
    StatusProbe probe = probe_into(sources, cache);
    // A change is always sent, also once the sequence has stopped at its largest value.
    if (!probe.changed && probe.payload.statusSequence <= cache.delivered_sequence) {
      return std::optional<DeviceStatusPayload>();
    }
    // Recording the sequence here keeps a later emit with no change from sending the same payload
    // again.
    cache.delivered_sequence = probe.payload.statusSequence;
    return std::optional<DeviceStatusPayload>(std::move(probe.payload));
  });
  // After the cache lock is released; an event with nobody to receive it is dropped by the sink.
  if (owed) sources.events.emit("device-status", nlohmann::ordered_json(*owed));
}

DeviceStatusPayload current_device_status(DeviceStatusSources& sources) {
  return sources.cache.with([&](StatusCache& cache) {
    StatusProbe probe = probe_into(sources, cache);
    // max never lowers a number already delivered by an earlier event.
    cache.delivered_sequence = std::max(cache.delivered_sequence, probe.payload.statusSequence);
    return std::move(probe.payload);
  });
}

DeviceStatusPayload peek_device_status(DeviceStatusSources& sources) {
  return probe_device_statuses(sources).payload;
}

std::optional<DeviceStatus> lookup_device_status(DeviceStatusSources& sources, std::string_view device_id) {
  const auto device = config::copy_device(sources.config, device_id);
  if (!device) return std::nullopt;
  const TrackerState tracker = tracker_snapshot(sources.tracker);
  const std::set<std::string> running =
      sources.running_session_device_ids ? sources.running_session_device_ids() : std::set<std::string>{};
  // The statuses are computed for the one copied device alone and read back by its id.
  return compute_device_statuses(std::span(&*device, 1), tracker.online, running).at(device->id);
}

}  // namespace vantrel::device
