#pragma once

#include <string>
#include <string_view>

#include "app/commands/command_result.hpp"
#include "app/commands/command_services.hpp"

namespace vantrel::app::commands {

// The program's links, in the order the refusal lists them.
struct ExternalLink {
  std::string_view name;
  std::string_view url;
};
inline constexpr ExternalLink kExternalLinks[] = {
    {"repo", "https://github.com/pelvar/Vantrel"},
    {"license", "https://github.com/pelvar/Vantrel/blob/main/LICENSE"},
    {"website", "https://pelvar.github.io/"},
};
// The remote-control client's project page.
inline constexpr std::string_view kTovuProjectPage = "https://github.com/pelvar/Tovu";

// Links, the log directory, the main window, the tray, the exit flag and the local control service's
// documentation.
CommandResult open_external_link(CommandServices& services, std::string link);
CommandResult open_log_dir(CommandServices& services);
CommandResult bring_main_window_to_front(CommandServices& services);
CommandResult get_tray_status(CommandServices& services);
CommandResult set_tray_icon_style(CommandServices& services, std::string style);
CommandResult set_tray_menu_labels(CommandServices& services, std::string show, std::string quit);
CommandResult set_tray_hidden(CommandServices& services, bool hidden);
CommandResult mark_app_exiting(CommandServices& services);
CommandResult get_local_control_status(CommandServices& services);
CommandResult open_local_control_docs(CommandServices& services);
CommandResult open_tovu_project_page(CommandServices& services);

}  // namespace vantrel::app::commands
