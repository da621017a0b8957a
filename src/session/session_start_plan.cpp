/*
 * Turns the facts a start gathered into a plan or a refusal; the checks run in a fixed order, so
 * the first one that fails decides the error code.
 */
#include "session/session_start_plan.hpp"

#include "config/device_list.hpp"

namespace vantrel::session {
namespace {

config::UserError refused(std::string_view code) { return config::make_user_error(code); }

}  // namespace

// Connected, offline and unconfigured devices do not list, so their facts carry no listing.
bool start_lists_transports(std::optional<device::DeviceStatus> status) {
  return status == device::DeviceStatus::Idle;
}

std::expected<SessionStartPlan, config::UserError> plan_session_start(const SessionStartFacts& facts) {
  // Starts from the device's configured connection id with no relink; the status may change
  // either.
  SessionStartPlan plan{config::device_connection_id(facts.device), false};
  if (plan.connection_id.empty()) return std::unexpected(refused("session.connectionUnknown"));
  // Checked before the status, so a running session of a device with no status still reports
  // alreadyRunning.
  if (facts.running_connection_id && !facts.allow_second) return std::unexpected(refused("session.alreadyRunning"));
  if (!facts.status) return std::unexpected(refused("session.deviceNotFound"));
  const bool wifi = facts.device.kind == "wifi";
  switch (*facts.status) {
    case device::DeviceStatus::Idle:
      // A listing that failed leaves the interface's word standing.
      plan.relink = wifi && facts.online && facts.online->has_value() && !(*facts.online)->contains(plan.connection_id);
      break;
    case device::DeviceStatus::Connected:
      if (!facts.allow_second) return std::unexpected(refused("session.alreadyRunning"));
      // A second session mirrors through the running session's id; with none it keeps the
      // configured id.
      if (facts.running_connection_id) plan.connection_id = *facts.running_connection_id;
      break;
    case device::DeviceStatus::Offline:
      if (!wifi) return std::unexpected(refused("session.deviceOffline"));
      plan.relink = true;
      break;
  }
  return plan;
}

}  // namespace vantrel::session
