#include "app/command_wiring.hpp"

#include "app/release_hosts.hpp"
#include "install/runtime_install_commands.hpp"
#include "shell/shell_open.hpp"

namespace vantrel::app {

CommandWiring::CommandWiring(const platform::AppLocation& location, AppState& state, shell::AppFlags& flags,
                             shell::TrayState& tray, platform::Runtime& runtime, shell::ShellApp& shell,
                             shell::WindowPresenter& presenter, commands::LiveDevices devices,
                             commands::LocalControl local_control, std::stop_token stop)
    : state_(state),
      install_{state.config, state.failed_channels, state.install_job, state.pending_install, state.replacing_runtime},
      releases_{state.config, state.failed_channels, {}, {}},
      app_update_{state.update_check, state.downloaded_update, state.update_download},
      app_update_host_(self_update::app_update_host_of_this_process(
          location,
          [&shell](std::string_view name, const nlohmann::ordered_json& payload) { shell.emit(name, payload); })),
      services_{location, state.config, state.config_writer, flags,       tray,
                fonts_,   install_,     releases_,           app_update_, app_update_host_} {
  const ReleaseHosts hosts = release_hosts_of_this_build(location.env);
  install_.endpoints = hosts.endpoints;
  install_.client = hosts.client;
  releases_.endpoints = hosts.endpoints;
  releases_.client = hosts.client;
  install_.emit = [&shell](std::string_view name, const nlohmann::ordered_json& payload) { shell.emit(name, payload); };
  install_.running_session_devices = devices.running_session_devices;
  install_.app_data_dir = [dir = location.app_data_dir] { return dir; };
  install_.adb.environment = location.env;

  services_.stop = std::move(stop);
  services_.post_blocking = [&runtime](std::move_only_function<void()> work) {
    runtime.post_blocking(std::move(work));
  };
  services_.post_ordered = [&runtime](std::move_only_function<void()> work) { runtime.post_serial(std::move(work)); };
  services_.desktop.show_main_window = [&presenter](std::string_view reason) {
    return presenter.show_main_window(reason);
  };
  services_.desktop.explore_path = [](const std::filesystem::path& dir) { return shell::shell_explore_path(dir); };
  services_.desktop.open_url = [](std::string_view url) { return shell::shell_open_str(url); };
  services_.desktop.open_path = [](const std::filesystem::path& file) { return shell::shell_open_path(file); };
  services_.desktop.request_exit = [&shell](int exit_code) { shell.request_exit(exit_code); };
  services_.desktop.scan_fonts = [] { return shell::enumerate_system_fonts(); };
  services_.devices = std::move(devices);
  services_.local_control = std::move(local_control);
}

void CommandWiring::cancel_downloads() {
  if (auto job = install::current_install_job(state_.install_job)) job->request_download_cancel();
  if (auto job = state_.update_download.copy()) job->request_download_cancel();
}

commands::LocalControl local_control_commands(local_control::LocalControlRuntime& runtime) {
  commands::LocalControl control;
  // Not waited for: the outcome reaches the interface through "local-control-status".
  control.reapply = [&runtime](bool enabled) { (void)runtime.apply_local_control(enabled); };
  control.status = [&runtime] { return runtime.runtime_status_snapshot(); };
  return control;
}

}  // namespace vantrel::app
