#pragma once

#include <string_view>

namespace vantrel::session {

// What the log lines about a device's apps are filed under.
inline constexpr std::string_view kAppsLogTarget = "apps";

}  // namespace vantrel::session
