#include "app/application.hpp"

#include <fmt/format.h>

#include "app/live_devices.hpp"
#include "config/atomic_json_file.hpp"
#include "config/config_file.hpp"
#include "config/logger.hpp"
#include "local_control/credential_store.hpp"
#include "local_control/discovery_file.hpp"
#include "session/session_stop.hpp"

namespace vantrel::app {

namespace {

// The files of the application-data directory written through temporary files.
constexpr std::string_view kFilesWrittenThroughTemps[] = {config::kConfigFileName, local_control::kCredentialFileName,
                                                          local_control::kDiscoveryFileName};

// Loads the configuration and starts the log, the first steps of the set-up. Runs on factory defaults
// when the file cannot be read.
config::AppConfig load_settings_and_start_log(const platform::AppLocation& location,
                                              config::KnownConfigFile& known_file) {
  const auto path = config::config_file_path(location);
  const auto loaded = path ? config::load_config(*path, &known_file) : std::unexpected(path.error());
  config::AppConfig settings = loaded ? *loaded : config::default_config();
  if (const auto& dir = location.app_data_dir) {
    config::init_logger(config::log_dir_path(*dir), config::parse_log_retention(settings.logging.retention));
    config::run_log_retention();
    config::log_info("app", "应用启动 v" VANTREL_VERSION);
    if (!loaded) config::log_warn("config", fmt::format("读取配置失败，按出厂默认启动：{}", loaded.error()));
    config::remove_json_temp_leftovers(*dir, kFilesWrittenThroughTemps);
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
      instance_guard_(std::move(instance_guard)) {}

Application::~Application() {
  stop_.request_stop();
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
  config::AppConfig loaded = load_settings_and_start_log(location_, known_file);
  const config::AppConfig settings = state_.emplace(std::move(loaded), known_file).config.copy();
  tray_.emplace(tray_state_, flags_, tray_actions());
  tray_->create_tray(settings.tray.iconStyle, settings.ui.language);
  if (shell::MainWindow* window = shell_.main_window(); window != nullptr && window->gtk_window() != nullptr) {
    shell::restore_window_geometry(window->gtk_window(), settings.window);
    geometry_.emplace(window->gtk_window(), state_->config, flags_.window_state_generation);
  }
  presenter_.spawn_fallback_show(shell::kStartupFallbackDelay, "启动后仍未显示窗口");
  mirroring_.emplace(*state_, location_, shell_, flags_.wireless_scan_cancel, &work_area_, stop_.get_token());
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
  if (!state_) return;
  if (geometry_) geometry_->record_window_state();
  // A failed save is logged by persist_config and does not hold up the exit.
  state_->config.with([this](const config::AppConfig& config) {
    (void)config::persist_config(location_, config, &state_->config_file);
  });
}

void Application::on_exit() {
  if (tracker_) tracker_->stop();
  if (state_) session::stop_all_sessions(state_->sessions);
  if (tray_) tray_->remove_tray();
  config::log_info("app", "应用退出");
}

}  // namespace vantrel::app
