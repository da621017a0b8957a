#pragma once

#include <memory>
#include <optional>
#include <stop_token>

#include "app/app_state.hpp"
#include "app/mirroring_links.hpp"
#include "app/command_wiring.hpp"
#include "app/second_launch_relay.hpp"
#include "device/device_tracker.hpp"
#include "local_control/local_control_runtime.hpp"
#include "platform/app_paths.hpp"
#include "platform/async_runtime.hpp"
#include "shell/app_context.hpp"
#include "shell/app_flags.hpp"
#include "shell/desktop_monitors.hpp"
#include "shell/shell_app.hpp"
#include "shell/single_instance.hpp"
#include "shell/tray.hpp"
#include "shell/window_geometry_gtk.hpp"
#include "shell/window_presentation.hpp"

namespace vantrel::app {

// The composition root: the shared state and every subsystem are members, constructed in the order they
// are declared and destroyed in reverse, so the program's exit is the destructor's order after the
// stops in its body. A new subsystem is one more member, declared after what it uses and given the
// narrowest part of it (a Guarded record, the event sink, a callable) in the constructor or set_up().
class Application {
 public:
  // Main thread, with GTK up. Takes the instance guard over (null when the program runs unguarded);
  // second launches reach the window through the relay, which must outlive the Application.
  Application(platform::AppLocation location, shell::AppContext context, SecondLaunchRelay& second_launches,
              std::unique_ptr<shell::InstanceGuard> instance_guard);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Main thread. Runs the main loop until the program ends; the process's exit code.
  int run();

 private:
  // The set-up, on the loop's first turn: configuration and log, shared state, tray, window geometry.
  void set_up();
  // The two run events of the program's end, in this order.
  void on_exit_requested();
  void on_exit();
  // Cancels the downloads, so the runtime's stop does not wait one out, and stops the runtime: its
  // running work ends and its queued work is destroyed.
  void end_runtime_work();
  shell::TrayActions tray_actions();

  platform::AppLocation location_;
  shell::AppFlags flags_;
  // Asked to stop when the exit begins: every long-lived worker watches it, and so does runtime work
  // that may wait long.
  std::stop_source stop_;
  // Stopped in the destructor's body: the work still queued on it then holds references into the members
  // below (a delete's edit holds its retirement), and the stop destroys it while they are alive.
  platform::Runtime runtime_;

  shell::AppContext context_;
  shell::ShellApp shell_;  // the main loop, the window and the event sink
  shell::WindowPresenter presenter_;
  SecondLaunchRelay::Connection second_launches_;
  shell::TrayState tray_state_;

  // From the set-up on.
  std::optional<AppState> state_;
  std::optional<shell::TrayController> tray_;
  std::optional<shell::WindowGeometryKeeper> geometry_;
  // Session starts ask it for the desktop's work area from their own threads.
  shell::DesktopWorkArea work_area_{std::chrono::seconds(2)};
  std::optional<MirroringLinks> mirroring_;
  // Stopped at exit, before the sessions; its cores use the shared state, the session start and the
  // blocking pool.
  std::optional<local_control::LocalControlRuntime> local_control_;
  std::optional<CommandWiring> commands_;
  // Started last in the set-up, stopped first at exit.
  std::optional<device::DeviceTracker> tracker_;

  // Declared last so it goes first: no second launch is taken in while the rest winds down.
  std::unique_ptr<shell::InstanceGuard> instance_guard_;
};

}  // namespace vantrel::app
