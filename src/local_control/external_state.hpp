#pragma once

#include "device/device_statuses.hpp"
#include "local_control/api_records.hpp"

namespace vantrel::local_control {

// The state a client reads, from a device-status payload: every configured device in list order with
// its status word, "unknown" for a device that is not connected while no probe has succeeded yet.
ExternalState external_state_of(const device::DeviceStatusPayload& payload);

}  // namespace vantrel::local_control
