#include "app/app_main.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pthread.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtk/gtk.h>

#include "app/app_context.hpp"
#include "app/relaunch_wait.hpp"
#include "config/atomic_json_file.hpp"
#include "config/config_file.hpp"
#include "config/logger.hpp"
#include "platform/app_paths.hpp"
#include "platform/process.hpp"
#include "state/app_state.hpp"
#include "shell/app_flags.hpp"
#include "shell/shell_app.hpp"
#include "shell/shell_operations.hpp"
#include "shell/single_instance.hpp"
#include "shell/tray.hpp"
#include "shell/window_geometry_gtk.hpp"
#include "shell/window_presentation.hpp"

namespace vantrel::app {

namespace {

constexpr std::size_t kContextThreadStack = std::size_t{8} << 20;
constexpr int kContextFailedExit = 101;
constexpr int kFatalExit = 101;
#ifdef VANTREL_WEBDRIVER
constexpr std::string_view kAutomationSwitch = "--automation";
#endif
// Names the instance socket and lock; the identifier of the application context.
constexpr std::string_view kInstanceName = "com.vantrel";
// The files of the application-data directory written through temporary files.
constexpr std::string_view kFilesWrittenThroughTemps[] = {config::kConfigFileName, "external-control.json",
                                                          "tovu-local.json"};

// Runs work on a thread of its own with the given stack size and waits for it. False when the
// thread could not be started.
bool run_on_thread_with_stack(std::size_t stack_size, std::function<void()> work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread;
  const int started = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        (*static_cast<std::function<void()>*>(data))();
        return nullptr;
      },
      &work);
  pthread_attr_destroy(&attributes);
  if (started != 0) return false;
  pthread_join(thread, nullptr);
  return true;
}

std::string current_dir() {
  std::error_code error;
  auto dir = std::filesystem::current_path(error);
  return error ? std::string() : dir.string();
}

// Loads the configuration and starts the log, the first steps of the set-up; the rest of the set-up
// joins here later. Runs on factory defaults when the file cannot be read.
config::AppConfig load_settings_and_start_log(config::KnownConfigFile& known_file) {
  const auto path = config::config_file_path();
  const auto loaded = path ? config::load_config(*path, &known_file) : std::unexpected(path.error());
  config::AppConfig settings = loaded ? *loaded : config::default_config();
  if (auto dir = platform::app_data_dir()) {
    config::init_logger(config::log_dir_path(*dir), config::parse_log_retention(settings.logging.retention));
    config::run_log_retention();
    config::log_info("app", "应用启动 v" VANTREL_VERSION);
    if (!loaded) config::log_warn("config", fmt::format("读取配置失败，按出厂默认启动：{}", loaded.error()));
    config::remove_json_temp_leftovers(*dir, kFilesWrittenThroughTemps);
  }
  return settings;
}

// Carries second launches from the instance guard's thread to the presenter, keeping those that
// arrive before the presenter exists.
class SecondLaunchRelay {
 public:
  void deliver(shell::SecondLaunch launch) {
    std::lock_guard lock(mutex_);
    if (target_) {
      target_(std::move(launch));
    } else {
      waiting_.push_back(std::move(launch));
    }
  }

  void connect(std::function<void(shell::SecondLaunch)> target) {
    std::lock_guard lock(mutex_);
    target_ = std::move(target);
    for (auto& launch : waiting_) target_(std::move(launch));
    waiting_.clear();
  }

  void disconnect() {
    std::lock_guard lock(mutex_);
    target_ = nullptr;
  }

 private:
  std::mutex mutex_;
  std::function<void(shell::SecondLaunch)> target_;
  std::vector<shell::SecondLaunch> waiting_;
};

// Makes this process the running instance; false when the launch went to the one already running.
// Without a usable socket directory the program runs unguarded rather than not at all.
bool claim_instance(std::string_view name, const std::vector<std::string>& args, SecondLaunchRelay& relay,
                    std::unique_ptr<shell::InstanceGuard>& guard) {
  const auto dir = shell::instance_dir(platform::env_var("XDG_RUNTIME_DIR"),
                                       std::filesystem::temp_directory_path(), ::getuid());
  if (!dir) {
    std::fprintf(stderr, "warning: single-instance guard unavailable: %s\n", dir.error().c_str());
    return true;
  }
  auto claim = shell::claim_single_instance(*dir, name, shell::SecondLaunch{args, current_dir()},
                                            [&relay](shell::SecondLaunch launch) { relay.deliver(std::move(launch)); });
  if (!claim) {
    std::fprintf(stderr, "warning: single-instance guard unavailable: %s\n", claim.error().c_str());
    return true;
  }
  if (std::holds_alternative<shell::HandedOver>(*claim)) return false;
  guard = std::move(std::get<std::unique_ptr<shell::InstanceGuard>>(*claim));
  return true;
}

}  // namespace

int app_main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  // A peer that closes its socket or pipe early must give an error, not end the program.
  platform::ignore_broken_pipe_signal();

  if (auto code = relaunch_gate(args)) return *code;

  // A relaunched process claims the instance only after its predecessor has gone, so it becomes the
  // running instance instead of a second launch.
  SecondLaunchRelay relay;
  std::unique_ptr<shell::InstanceGuard> guard;
  if (!claim_instance(kInstanceName, args, relay, guard)) return 0;

  bool automation = false;
#ifdef VANTREL_WEBDRIVER
  automation = std::find(args.begin(), args.end(), kAutomationSwitch) != args.end();
#endif

  std::optional<shell::AppContext> context;
  const bool started = run_on_thread_with_stack(kContextThreadStack, [&] {
    try {
      context = build_app_context(automation);
    } catch (...) {
      context.reset();
    }
  });
  if (!started) {
    std::fputs("fatal: cannot start the application context thread\n", stderr);
    return kFatalExit;
  }
  if (!context) {
    std::fputs("error: creating the application context failed\n", stderr);
    return kContextFailedExit;
  }

  g_set_prgname(context->identity.package_name.c_str());
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("fatal: building the application failed: cannot open the display\n", stderr);
    return kFatalExit;
  }
  shell::ShellApp app(*context);
  shell::WindowPresenter presenter(app);
  relay.connect([&presenter](shell::SecondLaunch launch) {
    presenter.on_second_instance(std::move(launch.args), std::move(launch.working_dir));
  });

  // Declared before the window's hooks so that they outlive every call of them.
  shell::TrayState tray_state;
  std::unique_ptr<state::AppState> app_state;
  config::KnownConfigFile known_config_file;
  std::unique_ptr<shell::TrayController> tray;
  std::unique_ptr<shell::WindowGeometryKeeper> geometry;

  shell::MainWindowHooks hooks;
  hooks.on_page_loaded = [&presenter] { presenter.on_page_loaded(); };
  hooks.on_window_event = [&geometry](shell::WindowEvent event) {
    if (geometry) geometry->on_window_event(event);
  };
  auto setup = [&] {
    config::AppConfig settings = load_settings_and_start_log(known_config_file);
    tray = std::make_unique<shell::TrayController>(
        tray_state,
        shell::TrayActions{
            [&presenter](std::string_view reason) { return presenter.show_main_window(reason); },
            [&app]() -> std::expected<void, std::string> {
              if (!app.exists()) return std::unexpected(std::string("未找到主窗口"));
              app.emit(shell::kTrayQuitEvent, nullptr);
              return {};
            },
            [&app](int exit_code) { app.request_exit(exit_code); }});
    tray->create_tray(settings.tray.iconStyle, settings.ui.language);
    if (shell::MainWindow* window = app.main_window(); window != nullptr && window->gtk_window() != nullptr) {
      shell::restore_window_geometry(window->gtk_window(), settings.window);
      geometry = std::make_unique<shell::WindowGeometryKeeper>(window->gtk_window(),
                                                               [&app_state] { return app_state.get(); });
    }
    app_state = std::make_unique<state::AppState>(std::move(settings));
    presenter.spawn_fallback_show(shell::kStartupFallbackDelay, "启动后仍未显示窗口");
  };
  shell::RunEvents events;
  events.on_exit_requested = [&] {
    shell::app_exiting.exchange(true);
    if (!app_state) return;
    if (geometry) geometry->record_window_state();
    // A failed save is logged by persist_config and does not hold up the exit.
    (void)config::persist_config(app_state->config.copy(), &known_config_file);
  };
  events.on_exit = [&] {
    if (tray) tray->remove_tray();
    config::log_info("app", "应用退出");
  };

  const int code = app.run(std::move(hooks), std::move(setup), std::move(events));
  guard.reset();
  relay.disconnect();
  return code;
}

}  // namespace vantrel::app
