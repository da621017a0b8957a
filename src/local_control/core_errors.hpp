#pragma once

#include <string_view>

#include "config/user_error.hpp"
#include "local_control/api_records.hpp"

namespace vantrel::local_control {

// The detail of blocking work that failed or never ran, before its cause.
inline constexpr std::string_view kBlockingWorkFailed = "后台任务执行失败：";

// The kind a client sees for an error of the device and session services, by its code. An error with a
// detail is logged as WARN under "local-control", since the client only ever gets the kind's fixed
// message.
ApiErrorKind classify_core_error(const config::UserError& error);

}  // namespace vantrel::local_control
