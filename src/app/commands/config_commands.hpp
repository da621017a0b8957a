#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/commands/command_result.hpp"
#include "app/commands/command_services.hpp"

namespace vantrel::app::commands {

// The configuration as a whole and the runtime directory.
CommandResult get_compat_status(CommandServices& services);
CommandResult get_scrcpy_dir(CommandServices& services);
CommandResult get_env_status(CommandServices& services);
CommandResult open_scrcpy_dir(CommandServices& services);
CommandResult set_scrcpy_dir(CommandServices& services, std::optional<std::string> path);
// The configuration, with `builtinRecordPath` beside its fields: the built-in recording file.
CommandResult get_config(CommandServices& services);
CommandResult save_config(CommandServices& services, config::AppConfig sent);
// Null when the start read config.json (or created it); otherwise the file it could not read, the
// reader's text, the copy a save kept of it and whether a save has replaced it since:
// {"path", "error", "keptAs", "replaced"}.
CommandResult get_config_read_failure(CommandServices& services);
CommandResult list_system_fonts(CommandServices& services, bool refresh);
// Computed now; emits nothing.
CommandResult get_device_status(CommandServices& services);

// The plain answer of a font scan that could not be finished.
CommandError font_scan_failed(std::string_view cause);

}  // namespace vantrel::app::commands
