#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <stop_token>
#include <thread>
#include <vector>

#include "shell/app_flags.hpp"
#include "shell/window_control.hpp"

namespace vantrel::shell {

struct PresentationTiming {
  std::chrono::milliseconds poll_interval{100};
  int window_search_tries = 20;
  int log_wait_tries = 20;
  int visibility_polls = 100;
};

inline constexpr std::chrono::milliseconds kPageLoadFallbackDelay{800};
inline constexpr std::chrono::milliseconds kStartupFallbackDelay{10000};

// Brings the main window into view: for a stated reason, as a fallback when the interface has not
// shown it in time, and on a second launch of the program. Owns the short-lived threads it starts and
// stops them (their waits end early) when destroyed.
class WindowPresenter {
 public:
  WindowPresenter(WindowControl& window, AppFlags& flags, PresentationTiming timing = {},
                  std::function<bool()> log_ready = {});
  ~WindowPresenter();
  WindowPresenter(const WindowPresenter&) = delete;
  WindowPresenter& operator=(const WindowPresenter&) = delete;

  // Any thread. Shows, restores and focuses the window, pinning it on top briefly when focus is
  // refused. Fails only when there is no window or showing it fails.
  std::expected<void, std::string> show_main_window(std::string_view reason);
  // Shows the window after delay unless it is visible by then or hidden to the tray.
  void spawn_fallback_show(std::chrono::milliseconds delay, std::string reason);
  // Page-load hook: every finished load arms a fallback of 0.8 s.
  void on_page_loaded();
  // Single-instance callback: presents the window for a second launch of the program.
  void on_second_instance(std::vector<std::string> args, std::string working_dir);
  // Threads started and not joined yet; finished ones are joined when the next one starts.
  std::size_t thread_count();

 private:
  void start(std::function<void(std::stop_token)> body);
  bool sleep_for(std::stop_token stop, std::chrono::milliseconds delay);
  void present_on_second_launch();
  void second_launch_watcher(std::stop_token stop, const std::vector<std::string>& args,
                             const std::string& working_dir);

  WindowControl& window_;
  AppFlags& flags_;
  PresentationTiming timing_;
  std::function<bool()> log_ready_;
  struct Worker {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };

  std::mutex threads_mutex_;
  std::vector<Worker> threads_;
};

}  // namespace vantrel::shell
