#pragma once

#include <string_view>

namespace vantrel::local_control {

// What the remote-control service's log lines are filed under.
inline constexpr std::string_view kLogTarget = "local-control";

}  // namespace vantrel::local_control
