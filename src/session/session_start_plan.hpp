#pragma once

#include <expected>
#include <optional>
#include <set>
#include <string>

#include "config/app_config.hpp"
#include "config/user_error.hpp"
#include "device/device_statuses.hpp"

namespace vantrel::session {

// What a session start knows about the device once it has reserved it.
struct SessionStartFacts {
  config::Device device;
  std::optional<device::DeviceStatus> status;         // none: the device is not configured
  std::optional<std::string> running_connection_id;  // of the device's running session, if any
  bool allow_second = false;
  // The adb server's transports listed just before, or why they could not be listed. Only an idle
  // device's start lists them (start_lists_transports); none otherwise.
  std::optional<std::expected<std::set<std::string>, std::string>> online;
};

// How the start goes on: mirror at this connection id, after linking the Wi-Fi device again when asked.
struct SessionStartPlan {
  std::string connection_id;
  bool relink = false;

  bool operator==(const SessionStartPlan&) const = default;
};

// Whether a start of a device with this status asks the adb server for its transports before it plans:
// the interface's "idle" may be out of date, and a Wi-Fi device no longer listed is linked again.
bool start_lists_transports(std::optional<device::DeviceStatus> status);

// The checks of a start in their order: connection id known ("session.connectionUnknown"), no running
// session unless a second one is allowed ("session.alreadyRunning"), a status ("session.deviceNotFound"),
// then the status: idle goes on (relinked when a Wi-Fi device is missing from a listing that worked),
// connected goes on only for a second session, through the running session's connection id, offline
// relinks a Wi-Fi device and refuses any other ("session.deviceOffline").
std::expected<SessionStartPlan, config::UserError> plan_session_start(const SessionStartFacts& facts);

}  // namespace vantrel::session
