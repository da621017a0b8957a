/*
 * Turns the program's device status payload into the state the outside client sees. This holds the
 * sequence number, the probe and stale flags, and a fixed message when the status had an error. It
 * also holds one entry per configured device with its status word.
 */
#include "local_control/external_state.hpp"

#include <string>

#include "config/device_list.hpp"

namespace vantrel::local_control {

namespace {

constexpr std::string_view kStatusUnavailable = "设备状态暂不可用";
constexpr std::string_view kUnknown = "unknown";

std::string status_word_for_client(const device::DeviceStatusPayload& payload, const std::string& device_id) {
  const auto found = payload.statuses.find(device_id);
  if (found != payload.statuses.end()) {
    // A status other than Connected is trusted only after a probe; for example, Offline before any
    // probe is reported as unknown.
    if (found->second == device::DeviceStatus::Connected || payload.probed) {
      return std::string(device::device_status_word(found->second));
    }
    return std::string(kUnknown);
  }
  // A device absent from the statuses is offline once probed and unknown before that.
  return std::string(payload.probed ? device::device_status_word(device::DeviceStatus::Offline) : kUnknown);
}

}  // namespace

ExternalState external_state_of(const device::DeviceStatusPayload& payload) {
  ExternalState state;
  state.statusSequence = payload.statusSequence;
  state.probed = payload.probed;
  state.stale = payload.stale;
  if (payload.error) state.error = std::string(kStatusUnavailable);
  state.devices.reserve(payload.devices.size());
  for (const config::Device& device : payload.devices) {
    state.devices.push_back(ExternalDevice{device.id, device.alias, device.kind, config::device_connection_id(device),
                                           status_word_for_client(payload, device.id)});
  }
  return state;
}

}  // namespace vantrel::local_control
