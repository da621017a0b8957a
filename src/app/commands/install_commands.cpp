/*
 * Forwards the scrcpy runtime commands to the install service and turns each outcome into a
 * command result. The update check gets its runtime view through callbacks, so the current
 * directory and version are read only when the check calls them.
 */
#include "app/commands/install_commands.hpp"

#include "install/runtime_install_commands.hpp"
#include "runtime/runtime_dir.hpp"
#include "runtime/version_compat.hpp"

namespace vantrel::app::commands {

CommandResult check_update(CommandServices& services) {
  // The first callback resolves the current scrcpy directory from the location and configuration;
  // the second probes the version in a given directory.
  const download::RuntimeProbe runtime{
      [&services] { return runtime::current_scrcpy_dir(services.location, services.config); },
      [](const std::filesystem::path& dir) { return runtime::probe_scrcpy_version(dir); }};
  return to_command_result(download::check_update(services.releases, runtime, services.stop));
}

CommandResult start_scrcpy_install(CommandServices& services, std::string mode) {
  return to_command_result(install::start_scrcpy_install(services.install, mode));
}

CommandResult confirm_scrcpy_install(CommandServices& services) {
  return to_command_result(install::confirm_scrcpy_install(services.install));
}

CommandResult cancel_scrcpy_install(CommandServices& services) {
  install::cancel_scrcpy_install(services.install);
  // Cancel always answers null; it has no failure path.
  return Json(nullptr);
}

CommandResult switch_scrcpy_channel(CommandServices& services) {
  return to_command_result(install::switch_scrcpy_channel(services.install));
}

}  // namespace vantrel::app::commands
