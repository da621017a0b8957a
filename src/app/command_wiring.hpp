#pragma once

#include <stop_token>

#include "app/app_state.hpp"
#include "app/commands/command_services.hpp"
#include "app/release_hosts.hpp"
#include "download/update_check.hpp"
#include "install/runtime_install_context.hpp"
#include "local_control/local_control_runtime.hpp"
#include "platform/app_paths.hpp"
#include "platform/async_runtime.hpp"
#include "self_update/app_update_host.hpp"
#include "shell/app_flags.hpp"
#include "shell/shell_app.hpp"
#include "shell/system_fonts.hpp"
#include "shell/tray.hpp"
#include "shell/window_presentation.hpp"

namespace vantrel::app {

// What the commands reach of the subsystems the set-up made before them.
struct CommandLinks {
  commands::LiveDevices devices;
  commands::LocalControl local_control;
  commands::Mirroring mirroring;
  commands::DeviceApps apps;
};

// What the interface's commands reach, built by the set-up once the shared state and the subsystems
// exist: the download and update surroundings over the shared state's members, the shell's operations
// and the links, all in place before the first command can run. Lives until the runtime's tasks have
// ended.
class CommandWiring {
 public:
  CommandWiring(const platform::AppLocation& location, AppState& state, shell::AppFlags& flags, shell::TrayState& tray,
                platform::Runtime& runtime, shell::ShellApp& shell, shell::WindowPresenter& presenter,
                CommandLinks links, std::stop_token stop);
  CommandWiring(const CommandWiring&) = delete;
  CommandWiring& operator=(const CommandWiring&) = delete;

  commands::CommandServices& services() { return services_; }

  // At exit: a running runtime download or update download is cancelled, so no task outlasts the exit
  // by a whole download.
  void cancel_downloads();

 private:
  AppState& state_;
  shell::SystemFontCache fonts_;
  ReleaseHosts hosts_;
  install::RuntimeInstallContext install_;
  download::ReleaseAccess releases_;
  self_update::AppUpdateSlots app_update_;
  self_update::AppUpdateHost app_update_host_;
  commands::CommandServices services_;
};

// The commands' re-apply after a save and status read, over the service's runtime, which must outlive
// the commands.
commands::LocalControl local_control_commands(local_control::LocalControlRuntime& runtime);

}  // namespace vantrel::app
