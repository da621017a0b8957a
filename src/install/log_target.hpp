#pragma once

#include <string_view>

namespace vantrel::install {

// What the runtime install's log lines are filed under.
inline constexpr std::string_view kLogTarget = "env";

}  // namespace vantrel::install
