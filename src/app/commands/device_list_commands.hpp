#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/commands/command_result.hpp"
#include "app/commands/command_rows.hpp"
#include "app/commands/command_services.hpp"

namespace vantrel::app::commands {

// The device list's edits. Each runs the configuration edit sequence; a refusal changes nothing.
CommandResult add_device(CommandServices& services, config::Device device);
CommandResult rename_device(CommandServices& services, std::string id, std::string alias);
CommandResult set_wifi_port(CommandServices& services, std::string id, std::uint32_t port);
// Notes the delete as pending during the dispatch, so the exit makes its edit if the command has not.
config::PendingDeletes::Ticket begin_delete_device(CommandServices& services, const std::string& id);
// Ends the device's sessions first, on the blocking pool; the configuration edit then takes its turn on
// the ordered queue, unless the exit has made it by then.
Staged delete_device(CommandServices& services, config::PendingDeletes::Ticket pending, std::string id);
CommandResult set_device_sort_mode(CommandServices& services, std::string mode);
CommandResult set_device_sort_direction(CommandServices& services, std::string mode, std::string direction);
CommandResult reorder_devices(CommandServices& services, std::vector<std::string> ordered_ids);

// `devices` (each with its connection id) and `deviceList` of a configuration.
Json device_list_snapshot(const config::AppConfig& config);

}  // namespace vantrel::app::commands
