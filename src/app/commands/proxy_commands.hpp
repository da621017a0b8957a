/*
 * Declares the commands that read, add and remove mirror prefixes; each works through the shared
 * command services and returns a command result.
 */
#pragma once

#include <string>

#include "app/commands/command_result.hpp"
#include "app/commands/command_services.hpp"

namespace vantrel::app::commands {

// The download mirrors' prefixes.
CommandResult get_proxy_list(CommandServices& services);
CommandResult add_proxy_address(CommandServices& services, std::string url);
CommandResult remove_proxy_address(CommandServices& services, std::string url);

}  // namespace vantrel::app::commands
