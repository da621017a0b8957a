#include "app/application.hpp"

#include <filesystem>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "app/commands/command_table.hpp"
#include "app/device_apps_wiring.hpp"
#include "app/live_devices.hpp"
#include "app/local_control_wiring.hpp"
#include "config/atomic_json_file.hpp"
#include "config/config_file.hpp"
#include "config/exit_save.hpp"
#include "config/logger.hpp"
#include "device/wireless_link.hpp"
#include "install/runtime_leftovers.hpp"
#include "local_control/credential_store.hpp"
#include "local_control/discovery_file.hpp"
#include "platform/program_file.hpp"
#include "runtime/runtime_dir.hpp"
#include "self_update/app_update_leftovers.hpp"
#include "session/session_start.hpp"
#include "shell/window_preparation.hpp"

namespace vantrel::app {

namespace {

// The exit's own limits: each of its waits ends there, logged, whatever it waits on would do.
// Starts that hold the spawn gate only spawn and register their session.
constexpr std::chrono::seconds kSpawnGateLimit{5};
// The edits the page queued before quitting; a delete's session stop may hold them.
constexpr std::chrono::seconds kQueuedEditsLimit{8};
// The service's stop waits for running connects twice its drain limit, then stops its server.
constexpr std::chrono::seconds kLocalControlStopLimit{15};

// The files of the application-data directory written through temporary files.
constexpr std::string_view kFilesWrittenThroughTemps[] = {config::kConfigFileName, local_control::kCredentialFileName,
                                                          local_control::kDiscoveryFileName};

// Leftovers of interrupted runtime installs, in the application-data directory and beside a runtime
// directory elsewhere.
void clean_install_leftovers(const std::filesystem::path& app_data, const config::AppConfig& settings) {
  install::clean_runtime_leftovers(app_data);
  if (auto dir = runtime::resolve_scrcpy_dir(app_data, settings.scrcpyDir)) {
    const auto parent = dir->parent_path();
    if (!parent.empty() && parent != app_data) install::clean_runtime_leftovers(parent);
  }
}

// The self-update's files, wherever it may have written them.
void clean_self_update_leftovers(const platform::AppLocation& location) {
  const auto dirs = self_update::app_update_leftover_dirs(location.app_data_dir, platform::running_program_file(),
                                                       location.env.get("APPIMAGE"));
  self_update::remove_app_update_leftovers(dirs);
}

// A file the start found at the configuration's path and could not read; a path that cannot be told,
// or a file that was missing and could not be created, leaves nothing of the user's to keep.
std::optional<config::ConfigReadFailure> unreadable_file(
    const std::expected<std::filesystem::path, std::string>& path, const std::expected<config::AppConfig, std::string>& loaded) {
  if (!path || loaded) return std::nullopt;
  std::error_code error;
  if (std::filesystem::symlink_status(*path, error).type() == std::filesystem::file_type::not_found) return std::nullopt;
  return config::ConfigReadFailure{.path = *path, .error = loaded.error(), .replaced = false, .kept_as = std::nullopt};
}

// Loads the configuration, starts the log and clears what interrupted work left, the first steps of the
// set-up. Runs on factory defaults when the file cannot be read, and notes that file.
config::AppConfig load_settings_and_start_log(const platform::AppLocation& location,
                                              config::KnownConfigFile& known_file,
                                              std::optional<config::ConfigReadFailure>& read_failure) {
  const auto path = config::config_file_path(location);
  const auto loaded = path ? config::load_config(*path, &known_file) : std::unexpected(path.error());
  read_failure = unreadable_file(path, loaded);
  config::AppConfig settings = loaded ? *loaded : config::default_config();
  if (const auto& dir = location.app_data_dir) {
    config::init_logger(config::log_dir_path(*dir), config::parse_log_retention(settings.logging.retention));
    config::run_log_retention();
    config::log_info("app", "应用启动 v" VANTREL_VERSION);
    if (!loaded) config::log_warn("config", fmt::format("读取配置失败，按出厂默认启动：{}", loaded.error()));
    clean_install_leftovers(*dir, settings);
    config::remove_json_temp_leftovers(*dir, kFilesWrittenThroughTemps);
    clean_self_update_leftovers(location);
  }
  return settings;
}

}  // namespace

Application::Application(platform::AppLocation location, shell::AppContext context,
                         SecondLaunchRelay& second_launches, std::unique_ptr<shell::InstanceGuard> instance_guard)
    : location_(std::move(location)),
      context_(std::move(context)),
      shell_(context_),
      presenter_(shell_, flags_),
      second_launches_(second_launches.connect([this](shell::SecondLaunch launch) {
        presenter_.on_second_instance(std::move(launch.args), std::move(launch.working_dir));
      })),
      instance_guard_(std::move(instance_guard)) {
  shell_.commands().set_task_runner(
      [this](std::move_only_function<void()> work) { runtime_.post_task(std::move(work)); });
}

Application::~Application() {
  stop_.request_stop();  // when the exit never began
  end_runtime_work();
}

void Application::end_runtime_work() {
  if (commands_) commands_->cancel_downloads();
  runtime_.stop();
}

int Application::run() {
  shell::MainWindowHooks hooks;
  hooks.on_page_loaded = [this] { presenter_.on_page_loaded(); };
  hooks.on_window_event = [this](shell::WindowEvent event) {
    if (geometry_) geometry_->on_window_event(event);
  };
  shell::RunEvents events;
  events.on_exit_requested = [this] { on_exit_requested(); };
  events.on_exit = [this] { on_exit(); };
  return shell_.run(std::move(hooks), [this] { set_up(); }, std::move(events));
}

void Application::set_up() {
  config::KnownConfigFile known_file;
  std::optional<config::ConfigReadFailure> read_failure;
  config::AppConfig loaded = load_settings_and_start_log(location_, known_file, read_failure);
  const config::AppConfig settings =
      state_.emplace(std::move(loaded), known_file, [this] { return config::config_file_path(location_); })
          .config.copy();
  if (read_failure) state_->config_writer.hold_unreadable_file(std::move(*read_failure));
  tray_.emplace(tray_state_, flags_, tray_actions());
  tray_->create_tray(settings.tray.iconStyle, settings.ui.language);
  if (shell::MainWindow* window = shell_.main_window(); window != nullptr && window->gtk_window() != nullptr) {
    shell::set_window_icons(window->gtk_window());
    shell::remove_window_frame(window->gtk_window());
    shell::restore_window_geometry(window->gtk_window(), settings.window);
    geometry_.emplace(window->gtk_window(), state_->config, flags_.window_state_generation);
  }
  mirroring_.emplace(*state_, location_, shell_, flags_.wireless_scan_cancel, &work_area_, stop_.get_token());
  // One session start for the app opener's new windows and the local control service's connects.
  const session::StartSession start =
      [this](const config::Device& device, const std::vector<std::string>& args,
             bool allow_second) -> std::expected<session::StartedSession, config::UserError> {
    auto started = session::start_session(mirroring_->session_start(), device, args, allow_second);
    if (!started) return std::unexpected(std::move(started.error()));
    return session::StartedSession{started->warning, started->slotReused};
  };
  local_control_.emplace(local_control_wiring(*state_, location_, shell_, runtime_, start));
  // Not waited for; the interface learns the outcome from "local-control-status".
  (void)local_control_->apply_local_control(settings.externalControl.tovuEnabled);
  CommandLinks links{
      .devices = live_devices_of(*state_, location_, shell_, stop_.get_token()),
      .local_control = local_control_commands(*local_control_),
      .mirroring = {&mirroring_->session_start(), &mirroring_->wireless()},
      .apps = device_apps_of(*state_, location_, shell_, stop_.get_token(), start,
                             [this](const config::Device& device) {
                               return device::auto_resolve_wireless_port(mirroring_->wireless(), device);
                             }),
  };
  commands_.emplace(location_, *state_, flags_, tray_state_, runtime_, shell_, presenter_, std::move(links),
                    stop_.get_token());
  shell_.commands().add(commands::command_rows(commands_->services()));
  presenter_.spawn_fallback_show(shell::kStartupFallbackDelay, "启动后仍未显示窗口");
  tracker_.emplace(device_tracking_links(*state_, location_, shell_), stop_.get_token());
}

shell::TrayActions Application::tray_actions() {
  return shell::TrayActions{
      [this](std::string_view reason) { return presenter_.show_main_window(reason); },
      [this]() -> std::expected<void, std::string> {
        if (!shell_.exists()) return std::unexpected(std::string("未找到主窗口"));
        shell_.emit(shell::kTrayQuitEvent, nullptr);
        return {};
      },
      [this](int exit_code) { shell_.request_exit(exit_code); }};
}

void Application::on_exit_requested() {
  flags_.app_exiting.exchange(true);
  // Work that may wait long watches the token (a local control connect, a start's checks, the tracker),
  // so it gives up now instead of holding the steps below.
  stop_.request_stop();
  // Nothing answers the tray's menu any more.
  if (tray_) tray_->remove_tray();
  if (!state_) return;
  // From here on no start spawns scrcpy: the exit stops every session there is, and a start still on its
  // checks gives up instead of opening a mirror window after the last log line.
  if (!state_->start_locks.close_spawns(kSpawnGateLimit)) {
    config::log_warn("app", fmt::format("退出时等待正在启动的会话超过 {} 秒", kSpawnGateLimit.count()));
  }
  if (geometry_) geometry_->record_window_state();
  config::save_config_at_exit(runtime_, state_->config_writer, state_->pending_deletes, kQueuedEditsLimit);
}

void Application::on_exit() {
  if (tracker_) tracker_->stop();
  if (local_control_ && !local_control_->stop_local_control(kLocalControlStopLimit)) {
    config::log_warn("app", fmt::format("退出时等待本地控制服务关闭超过 {} 秒", kLocalControlStopLimit.count()));
  }
  if (commands_) commands_->services().devices.stop_all_sessions();
  // What still runs on the runtime (a delete's session stop recording the exits the stop above caused,
  // a download) ends before the last line, so nothing is logged after it.
  end_runtime_work();
  config::log_info("app", "应用退出");
}

}  // namespace vantrel::app
