#pragma once

#include "app/commands/command_result.hpp"
#include "app/commands/command_services.hpp"

namespace vantrel::app::commands {

// The program's own update: check, download, cancel, channel switch and apply.
CommandResult check_app_update(CommandServices& services);
CommandResult start_app_update(CommandServices& services);
CommandResult cancel_app_update(CommandServices& services);
CommandResult switch_app_update_channel(CommandServices& services);
CommandResult apply_app_update(CommandServices& services);

}  // namespace vantrel::app::commands
