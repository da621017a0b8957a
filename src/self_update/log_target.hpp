#pragma once

#include <string_view>

namespace vantrel::self_update {

// What the program's own update files its log lines under.
inline constexpr std::string_view kLogTarget = "app-update";

}  // namespace vantrel::self_update
