#pragma once

#include <span>
#include <string_view>

#include "shell/app_context.hpp"

namespace vantrel::app {

// Shell operations the interface may call, in their stored order.
std::span<const std::string_view> shell_operation_allow_list();

// The program's fixed description: identity, the main window, the embedded interface and the allow
// list. automation lets WebKitWebDriver drive the main web view in builds that carry it.
shell::AppContext build_app_context(bool automation);

}  // namespace vantrel::app
