#pragma once

#include <string>

#include "app/commands/command_result.hpp"
#include "app/commands/command_services.hpp"

namespace vantrel::app::commands {

// The scrcpy runtime: the update check and the install with its confirmation, cancel and channel switch.
CommandResult check_update(CommandServices& services);
CommandResult start_scrcpy_install(CommandServices& services, std::string mode);
CommandResult confirm_scrcpy_install(CommandServices& services);
CommandResult cancel_scrcpy_install(CommandServices& services);
CommandResult switch_scrcpy_channel(CommandServices& services);

}  // namespace vantrel::app::commands
