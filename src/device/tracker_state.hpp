#pragma once

#include <expected>
#include <optional>
#include <set>
#include <string>

#include "device/adb_client.hpp"
#include "device/adb_protocol.hpp"
#include "state/guarded.hpp"

namespace vantrel::device {

// What the adb server last told about attached devices.
struct TrackerState {
  std::optional<std::string> last_error;        // of the last probe, while it failed
  std::set<std::string> not_ready;              // of the last successful probe
  std::optional<std::set<std::string>> online;  // of the last successful probe; none before the first
};

using TrackerSlot = state::Guarded<TrackerState>;

// Stores a probe's outcome. A success replaces both lists and clears the error (INFO when it recovers
// from one); a failure keeps the lists and stores its text (WARN when the text is new).
void record_probe_result(TrackerSlot& tracker, const std::expected<TransportLists, std::string>& result);

TrackerState tracker_snapshot(TrackerSlot& tracker);

// Asks the adb server for its transports now (one "host:devices", without starting the server) and
// records the outcome.
void refresh_transports(const AdbServerAccess& access, TrackerSlot& tracker);

}  // namespace vantrel::device
