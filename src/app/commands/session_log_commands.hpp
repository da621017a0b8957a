#pragma once

#include <string>

#include "app/commands/command_result.hpp"
#include "app/commands/command_services.hpp"

namespace vantrel::app::commands {

// The session list and each session's kept output, answered at once.
CommandResult list_sessions(CommandServices& services);
CommandResult get_session_log(CommandServices& services, std::string session_id);
CommandResult clear_session_log(CommandServices& services, std::string session_id);

}  // namespace vantrel::app::commands
