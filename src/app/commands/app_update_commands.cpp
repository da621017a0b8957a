/*
 * Binds the program's update commands to the self-update subsystem. Check and start pass the
 * release access, the update slots, the update host and the stop token. Cancel and channel switch
 * touch only the running download's slot. Apply takes the kept package with hooks that reach the
 * configuration writer, the live sessions and the desktop. Every result except cancel's goes
 * through to_command_result; cancel always answers null.
 */
#include "app/commands/app_update_commands.hpp"

#include "config/config_file.hpp"
#include "self_update/app_update_apply.hpp"
#include "self_update/app_update_check.hpp"
#include "self_update/app_update_control.hpp"
#include "self_update/app_update_download.hpp"

namespace vantrel::app::commands {

namespace {

// A failed save reports its detail, or its code when it has no detail; stop_sessions does nothing
// when the devices link carries no stop callable, and start_program is passed on as it is.
self_update::ApplyHooks apply_hooks(CommandServices& services) {
  self_update::ApplyHooks hooks;
  hooks.save_config = [&services]() -> std::expected<void, std::string> {
    auto saved = services.config_writer.save_config_file();
    if (!saved) return std::unexpected(saved.error().detail.value_or(saved.error().code));
    return {};
  };
  hooks.stop_sessions = [&services] {
    if (services.devices.stop_all_sessions) services.devices.stop_all_sessions();
  };
  hooks.request_exit = [&services](int exit_code) { services.desktop.request_exit(exit_code); };
  hooks.open_with_desktop = [&services](const std::filesystem::path& file) { return services.desktop.open_path(file); };
  hooks.start_program = services.desktop.start_program;
  return hooks;
}

}  // namespace

CommandResult check_app_update(CommandServices& services) {
  return to_command_result(
      self_update::check_app_update(services.releases, services.app_update, services.app_update_host, services.stop));
}

CommandResult start_app_update(CommandServices& services) {
  return to_command_result(
      self_update::start_app_update(services.releases, services.app_update, services.app_update_host, services.stop));
}

CommandResult cancel_app_update(CommandServices& services) {
  self_update::cancel_app_update(services.app_update.update_download);
  return Json(nullptr);
}

CommandResult switch_app_update_channel(CommandServices& services) {
  return to_command_result(self_update::switch_app_update_channel(services.app_update.update_download));
}

CommandResult apply_app_update(CommandServices& services) {
  return to_command_result(self_update::apply_app_update(services.app_update.downloaded_update,
                                                         services.app_update_host, apply_hooks(services)));
}

}  // namespace vantrel::app::commands
