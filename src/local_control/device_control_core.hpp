#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <stop_token>
#include <string_view>

#include "local_control/blocking_call.hpp"
#include "local_control/device_actions.hpp"
#include "local_control/device_operation_locks.hpp"
#include "local_control/local_control_core.hpp"

namespace vantrel::local_control {

// The service's device routes over the program's own device, status and session services: a session
// started here is an ordinary session that the interface shows, reaps and stops. Connects and
// disconnects of one device run one at a time in arrival order; their blocking work goes to the
// blocking pool. Everything the links refer to must outlive the core.
class DeviceControlCore final : public LocalControlCore {
 public:
  DeviceControlCore(DeviceActionLinks links, PostBlocking post_blocking);

  std::optional<ExternalState> state(std::chrono::steady_clock::time_point deadline) override;
  std::expected<ExternalActionResult, ApiErrorKind> connect(std::string_view device_id, std::stop_token stop) override;
  std::expected<ExternalActionResult, ApiErrorKind> disconnect(std::string_view device_id,
                                                               std::stop_token stop) override;

 private:
  // The answer for the device as it is now; device_not_found when it is no longer configured.
  std::expected<ExternalActionResult, ApiErrorKind> device_action_result(std::string_view device_id, bool changed,
                                                                         std::optional<std::string> warning);

  DeviceActionLinks links_;
  PostBlocking post_blocking_;
  DeviceOperationLocks locks_;
};

}  // namespace vantrel::local_control
