#pragma once

#include <vector>

#include "app/commands/command_services.hpp"
#include "shell/command_bridge.hpp"

namespace vantrel::app::commands {

// The interface's commands, one row each: name, where it runs, and its handler bound to the services
// and its argument readers. The services must outlive every call.
std::vector<shell::CommandRow> command_rows(CommandServices& services);

}  // namespace vantrel::app::commands
