#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_flags.hpp"
#include "shell/context_timers.hpp"
#include "shell/window_control.hpp"

namespace vantrel::shell {

struct PresentationTiming {
  std::chrono::milliseconds poll_interval{100};
  int window_search_tries = 20;
  int log_wait_tries = 20;
  int visibility_polls = 100;
  // How long a focus request may take to be granted, and how often it is looked at meanwhile.
  std::chrono::milliseconds focus_settle{100};
  std::chrono::milliseconds focus_poll{10};
};

inline constexpr std::chrono::milliseconds kPageLoadFallbackDelay{800};
inline constexpr std::chrono::milliseconds kStartupFallbackDelay{10000};

// Brings the main window into view: for a stated reason, as a fallback when the interface has not
// shown it in time, and on a second launch of the program. Its waits are timers of the main context
// current at construction (the main thread's); pending ones are cancelled when it is destroyed there.
class WindowPresenter {
 public:
  WindowPresenter(WindowControl& window, AppFlags& flags, PresentationTiming timing = {},
                  std::function<bool()> log_ready = {});
  WindowPresenter(const WindowPresenter&) = delete;
  WindowPresenter& operator=(const WindowPresenter&) = delete;

  // Any thread. Shows, restores and focuses the window, pinning it on top briefly when focus is
  // refused. Fails only when there is no window or showing it fails. A focus the window manager does
  // not grant at once is awaited on main-loop timers, so the outcome may be logged after the return.
  std::expected<void, std::string> show_main_window(std::string_view reason);
  // Any thread. Shows the window after delay unless it is visible by then or hidden to the tray.
  void spawn_fallback_show(std::chrono::milliseconds delay, std::string reason);
  // Page-load hook: every finished load arms a fallback of 0.8 s.
  void on_page_loaded();
  // Single-instance callback (any thread): presents the window for a second launch of the program.
  // Launches that come while one is being handled join it: each is logged, the window presented once.
  void on_second_instance(std::vector<std::string> args, std::string working_dir);

 private:
  struct FocusWatch;
  void focus_watcher(std::shared_ptr<FocusWatch> watch);
  void finish_focus(const FocusWatch& watch, bool focused);
  bool focused_now();
  struct SecondLaunchWatch;
  struct LaunchRecord {
    std::vector<std::string> args;
    std::string working_dir;
  };
  void present_on_second_launch();
  // One step of a second launch's handling; each wait between steps is a timer.
  void second_launch_watcher(std::shared_ptr<SecondLaunchWatch> watch);
  // False when the handling has ended.
  bool advance_second_launch(std::shared_ptr<SecondLaunchWatch>& watch);
  void watch_again_later(std::shared_ptr<SecondLaunchWatch> watch);
  void log_waiting_launches();
  // Ends the handling, or starts the next one for launches that came after its log step.
  void finish_second_launch(bool logged);

  WindowControl& window_;
  AppFlags& flags_;
  PresentationTiming timing_;
  std::function<bool()> log_ready_;
  std::mutex launches_mutex_;
  bool watching_ = false;
  std::vector<LaunchRecord> waiting_launches_;
  std::size_t unlogged_launches_ = 0;
  // Last, so pending timers are cancelled before anything they use goes.
  ContextTimers timers_;
};

}  // namespace vantrel::shell
