/*
 * Builds the record the interface's commands run on. The constructor gathers the shared state's
 * members, this build's release hosts, the runtime install context, release access and the
 * app-update slots and host into one CommandServices. It lends the runtime's blocking and ordered
 * queues and the shell's operations as callables. Members initialise in declaration order, so
 * hosts_ is set before install_ and releases_ read its endpoints and client. At exit,
 * cancel_downloads asks running downloads to stop, and local_control_commands gives the commands
 * the local control runtime's re-apply and status.
 */
#include "app/command_wiring.hpp"

#include "install/runtime_install_commands.hpp"
#include "shell/shell_open.hpp"

namespace vantrel::app {

namespace {

// Every event an install emits goes straight to the shell's event sink; the callable holds the
// shell by reference, so the shell must outlive whatever keeps it.
install::EventEmitter events_of(shell::ShellApp& shell) {
  return [&shell](std::string_view name, const nlohmann::ordered_json& payload) { shell.emit(name, payload); };
}

// The install gets only the shared state members it uses, by reference; the application-data
// directory is captured by value and handed back on each call.
install::RuntimeInstallContext runtime_install_context(AppState& state, const platform::AppLocation& location,
                                                       const ReleaseHosts& hosts, shell::ShellApp& shell,
                                                       std::function<std::size_t()> running_session_devices) {
  return install::RuntimeInstallContext{
      .config = state.config,
      .channel_memory = state.failed_channels,
      .install_job = state.install_job,
      .pending_install = state.pending_install,
      .replacing = state.replacing_runtime,
      .emit = events_of(shell),
      .running_session_devices = std::move(running_session_devices),
      .hold_session_starts = [&state]() -> std::shared_ptr<void> {
        // When the locks give no runtime hold, the install gets null; otherwise the hold moves
        // into a type-erased shared pointer and lasts until its last copy is released.
        auto hold = state.start_locks.hold_runtime();
        if (!hold) return nullptr;
        return std::make_shared<session::SessionStartLocks::RuntimeHold>(std::move(*hold));
      },
      .app_data_dir = [dir = location.app_data_dir] { return dir; },
      .endpoints = hosts.endpoints,
      .client = hosts.client,
      .adb = {.environment = location.env},
  };
}

// Only show_main_window and request_exit capture anything, the presenter and the shell by
// reference; the other operations call the shell's free functions.
commands::Desktop desktop_of(shell::ShellApp& shell, shell::WindowPresenter& presenter) {
  return commands::Desktop{
      .show_main_window = [&presenter](std::string_view reason) { return presenter.show_main_window(reason); },
      .explore_path = [](const std::filesystem::path& dir) { return shell::shell_explore_path(dir); },
      .open_url = [](std::string_view url) { return shell::shell_open_str(url); },
      .open_path = [](const std::filesystem::path& file) { return shell::shell_open_path(file); },
      .request_exit = [&shell](int exit_code) { shell.request_exit(exit_code); },
      .scan_fonts = [] { return shell::enumerate_system_fonts(); },
  };
}

}  // namespace

// The running-session-devices callable is copied into the install context before links.devices is
// moved into services_, which is safe because install_ is initialised first.
CommandWiring::CommandWiring(const platform::AppLocation& location, AppState& state, shell::AppFlags& flags,
                             shell::TrayState& tray, platform::Runtime& runtime, shell::ShellApp& shell,
                             shell::WindowPresenter& presenter, CommandLinks links, std::stop_token stop)
    : state_(state),
      hosts_(release_hosts_of_this_build(location.env)),
      install_(runtime_install_context(state, location, hosts_, shell, links.devices.running_session_devices)),
      releases_{state.config, state.failed_channels, hosts_.endpoints, hosts_.client},
      app_update_{state.update_check, state.downloaded_update, state.update_download},
      app_update_host_(self_update::app_update_host_of_this_process(location, events_of(shell))),
      services_{
          .location = location,
          .config = state.config,
          .config_writer = state.config_writer,
          .pending_deletes = state.pending_deletes,
          .flags = flags,
          .tray = tray,
          .fonts = fonts_,
          .install = install_,
          .releases = releases_,
          .app_update = app_update_,
          .app_update_host = app_update_host_,
          .stop = std::move(stop),
          .post_blocking = [&runtime](std::move_only_function<void()> work) { runtime.post_blocking(std::move(work)); },
          .post_ordered = [&runtime](std::move_only_function<void()> work) { runtime.post_serial(std::move(work)); },
          .desktop = desktop_of(shell, presenter),
          .devices = std::move(links.devices),
          .local_control = std::move(links.local_control),
          .mirroring = links.mirroring,
          .apps = std::move(links.apps),
      } {}

// Only asks for the cancel and does not wait; an empty slot leaves nothing to ask.
void CommandWiring::cancel_downloads() {
  if (auto job = install::current_install_job(state_.install_job)) job->request_download_cancel();
  if (auto job = state_.update_download.copy()) job->request_download_cancel();
}

// Both callables hold the runtime by reference, so it must outlive the commands.
commands::LocalControl local_control_commands(local_control::LocalControlRuntime& runtime) {
  commands::LocalControl control;
  // Not waited for: the outcome reaches the interface through "local-control-status".
  control.reapply = [&runtime](bool enabled) { (void)runtime.apply_local_control(enabled); };
  control.status = [&runtime] { return runtime.runtime_status_snapshot(); };
  return control;
}

}  // namespace vantrel::app
