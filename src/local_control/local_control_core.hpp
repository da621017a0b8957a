#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <stop_token>
#include <string_view>

#include "local_control/api_records.hpp"

namespace vantrel::local_control {

// The work behind the three device routes: reading the device list with statuses, connecting a device
// with the options saved for it and disconnecting it. The program's device, status and session services
// implement it; one object serves one run of the service, shared by all of its requests, and its
// operations may run at the same time on different threads.
class LocalControlCore {
 public:
  virtual ~LocalControlCore() = default;

  // The configured devices with their statuses, by `deadline` or nothing (the route then answers
  // service_unavailable).
  virtual std::optional<ExternalState> state(std::chrono::steady_clock::time_point deadline) = 0;

  // `device_id` is the path segment as received, percent-decoded. Both run as long as they need; `stop`
  // is requested when the service is stopping and has waited for them long enough, and they should then
  // give up soon with any error kind.
  virtual std::expected<ExternalActionResult, ApiErrorKind> connect(std::string_view device_id,
                                                                    std::stop_token stop) = 0;
  virtual std::expected<ExternalActionResult, ApiErrorKind> disconnect(std::string_view device_id,
                                                                       std::stop_token stop) = 0;
};

}  // namespace vantrel::local_control
