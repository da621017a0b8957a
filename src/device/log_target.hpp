#pragma once

#include <string_view>

namespace vantrel::device {

// What the device layer's log lines are filed under.
inline constexpr std::string_view kLogTarget = "device";

}  // namespace vantrel::device
