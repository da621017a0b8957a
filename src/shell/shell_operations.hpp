#pragma once

#include "shell/app_context.hpp"
#include "shell/command_bridge.hpp"
#include "shell/main_window.hpp"

namespace vantrel::shell {

// Registers the shell operations the interface uses ("plugin:family|operation") on the main window.
// Their handlers run on the main thread; the window must outlive the registry's use.
void add_shell_operations(CommandRegistry& registry, MainWindow& window, const AppIdentity& identity);

}  // namespace vantrel::shell
