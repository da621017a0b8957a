/*
 * Brings the main window forward and keeps trying until it is shown and focused, using timers on
 * the presenter's context for every wait. show_main_window shows and restores the window, then
 * polls for focus through focus_watcher; if focus is refused, the window is pinned on top for one
 * more round, and finish_focus unpins it and logs the outcome. on_second_instance queues launches
 * under launches_mutex_, and the watching_ flag keeps one watcher chain running. That chain moves
 * a SecondLaunchWatch through finding the window, waiting for the logger, and waiting for
 * visibility before presenting, and finish_second_launch restarts it for launches that arrived
 * after the log step.
 */
#include "shell/window_presentation.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "config/logger.hpp"

namespace vantrel::shell {

namespace {

// The reason passed to show_main_window for a second launch, reused as the prefix of its failure
// log.
constexpr std::string_view kSecondLaunchReason = "再次启动";

// Longest rendering of a second launch's arguments or directory in the log; a launch carries up to
// 64 KiB, and a burst of them must not fill the log.
constexpr std::size_t kMaxLoggedText = 1024;
// Launches logged one by one while a presentation is pending; the rest are counted.
constexpr std::size_t kMaxWaitingLaunches = 16;

// Cut to the limit on a character boundary, marked with an ellipsis.
std::string cut_for_log(std::string text) {
  // Text within the limit passes through untouched.
  if (text.size() <= kMaxLoggedText) return text;
  std::size_t end = kMaxLoggedText;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text + "…";
}

// The debug rendering of an argument list: ["a", "b \"c\""].
std::string debug_list(const std::vector<std::string>& items) {
  // Each item is quoted and escaped with the {:?} format, so quotes and line breaks inside an
  // argument show as escapes.
  std::vector<std::string> quoted;
  quoted.reserve(items.size());
  std::size_t length = 0;
  for (const auto& item : items) {
    // Once the running length passes the limit, the remaining items are skipped, since the final
    // cut would drop them anyway.
    if (length > kMaxLoggedText) break;
    quoted.push_back(cut_for_log(fmt::format("{:?}", item)));
    // The extra 2 counts the ", " separator that join puts between items.
    length += quoted.back().size() + 2;
  }
  return cut_for_log(fmt::format("[{}]", fmt::join(quoted, ", ")));
}

std::string debug_outcome(const std::expected<bool, std::string>& outcome) {
  // Renders a visibility query as Ok(true), Ok(false) or Err("…") for the fallback warning.
  if (outcome) return fmt::format("Ok({})", *outcome);
  return fmt::format("Err({:?})", outcome.error());
}

}  // namespace

WindowPresenter::WindowPresenter(WindowControl& window, AppFlags& flags, PresentationTiming timing,
                                 std::function<bool()> log_ready)
    : window_(window), flags_(flags), timing_(timing), log_ready_(std::move(log_ready)) {
  // With no probe given, the logger's own initialized state decides when second-launch records may
  // be written.
  if (!log_ready_) log_ready_ = [] { return config::logger_initialized(); };
}

// A focus request being awaited: first as it is, then with the window pinned on top.
struct WindowPresenter::FocusWatch {
  std::string reason;
  // Set only once the always-on-top request succeeded, so finish_focus releases the pin only when
  // it was taken.
  bool pinned = false;
  // The pin is tried at most once; a second settle period that runs out ends the watch unfocused.
  bool pin_tried = false;
  // Time spent polling in the current round; it is reset when the pin round starts.
  std::chrono::milliseconds waited{0};
};

std::expected<void, std::string> WindowPresenter::show_main_window(std::string_view reason) {
  // The tray flag is logged here but cleared only after the show succeeds, so a failed show leaves
  // it set.
  if (flags_.main_window_hidden_to_tray.load()) {
    config::log_info("app", fmt::format("主窗口从托盘恢复（{}）", reason));
  }
  if (!window_.exists()) return std::unexpected(std::string("未找到主窗口"));
  if (auto shown = window_.show(); !shown) {
    return std::unexpected(fmt::format("显示主窗口失败：{}", shown.error()));
  }
  flags_.main_window_hidden_to_tray.exchange(false);
  // A failed unminimize is only warned about, because the window is already shown.
  if (auto restored = window_.unminimize(); !restored) {
    config::log_warn("app", fmt::format("主窗口恢复（unminimize）失败：{}", restored.error()));
  }
  (void)window_.set_focus();
  // Shared so that each scheduled poll keeps the same watch alive and sees its updates.
  auto watch = std::make_shared<FocusWatch>();
  watch->reason = std::string(reason);
  // A focus granted at once is logged immediately; otherwise the first check waits one focus_poll.
  if (focused_now()) {
    finish_focus(*watch, true);
  } else {
    timers_.schedule(timing_.focus_poll, [this, watch] { focus_watcher(watch); });
  }
  return {};
}

bool WindowPresenter::focused_now() {
  auto focused = window_.is_focused();
  return focused && *focused;
}

void WindowPresenter::focus_watcher(std::shared_ptr<FocusWatch> watch) {
  // A window gone mid-watch ends it without a log line.
  if (!window_.exists()) return;
  if (focused_now()) return finish_focus(*watch, true);
  watch->waited += timing_.focus_poll;
  // With the defaults (10 ms poll, 100 ms settle), ten unfocused polls pass before the pin is
  // tried.
  if (watch->waited < timing_.focus_settle) {
    timers_.schedule(timing_.focus_poll, [this, watch] { focus_watcher(watch); });
    return;
  }
  if (watch->pin_tried) return finish_focus(*watch, false);
  watch->pin_tried = true;
  watch->waited = std::chrono::milliseconds::zero();
  // A pin that cannot be set ends the watch unfocused, as there is no other fallback.
  if (auto on_top = window_.set_always_on_top(true); !on_top) {
    config::log_warn("app", fmt::format("主窗口置顶兜底失败：{}", on_top.error()));
    return finish_focus(*watch, false);
  }
  watch->pinned = true;
  (void)window_.set_focus();
  // After pinning, focus is requested again and then polled for another full settle period.
  if (focused_now()) return finish_focus(*watch, true);
  timers_.schedule(timing_.focus_poll, [this, watch] { focus_watcher(watch); });
}

void WindowPresenter::finish_focus(const FocusWatch& watch, bool focused) {
  if (watch.pinned) {
    if (auto released = window_.set_always_on_top(false); !released) {
      config::log_warn("app", fmt::format("主窗口取消置顶失败：{}", released.error()));
    }
  }
  const auto line = fmt::format("主窗口前台化（{}）：focused={}，置顶兜底={}", watch.reason, focused, watch.pinned);
  // An ungranted focus is logged as a warning, with the same line as a success.
  if (focused) {
    config::log_info("app", line);
  } else {
    config::log_warn("app", line);
  }
}

void WindowPresenter::spawn_fallback_show(std::chrono::milliseconds delay, std::string reason) {
  // The reason is moved into the timer so the caller's string need not outlive the call.
  timers_.schedule(delay, [this, reason = std::move(reason)] {
    // A window hidden to the tray on purpose, or no window at all, is left alone.
    if (flags_.main_window_hidden_to_tray.load() || !window_.exists()) return;
    const auto visible = window_.is_visible();
    // A visibility query that fails counts as not visible, so the window is shown anyway.
    if (visible && *visible) return;
    config::log_warn("app", fmt::format("前端未在期限内显示窗口（{}），改由兜底显示（is_visible={}）",
                                        reason, debug_outcome(visible)));
    if (auto shown = window_.show(); !shown) {
      config::log_warn("app", fmt::format("兜底显示窗口失败：{}", shown.error()));
    }
  });
}

void WindowPresenter::on_page_loaded() {
  // Each page load arms its own timer; earlier ones are not cancelled.
  spawn_fallback_show(kPageLoadFallbackDelay, "页面加载完成后仍未显示窗口");
}

// Where a second launch's handling stands between its timer steps.
struct WindowPresenter::SecondLaunchWatch {
  enum class Phase { FindWindow, AwaitLog, AwaitVisible };
  Phase phase = Phase::FindWindow;
  // Reset to 0 on entering each phase.
  int count = 0;  // tries, checks or polls made in the phase so far
};

void WindowPresenter::on_second_instance(std::vector<std::string> args, std::string working_dir) {
  // While the program exits, a second launch neither queues nor presents.
  if (flags_.app_exiting.load()) {
    config::log_info("app", "再次启动：首个实例正在退出，忽略本次激活");
    return;
  }
  {
    std::lock_guard lock(launches_mutex_);
    // Only the first 16 launches per round keep their arguments; the others add to a count logged
    // as one line.
    if (waiting_launches_.size() < kMaxWaitingLaunches) {
      waiting_launches_.push_back({std::move(args), std::move(working_dir)});
    } else {
      ++unlogged_launches_;
    }
    // A chain already running will log this launch and present the window; it is not started
    // twice.
    if (watching_) return;
    watching_ = true;
  }
  auto watch = std::make_shared<SecondLaunchWatch>();
  // Zero delay moves the work onto the timer context from whichever thread delivered the launch.
  timers_.schedule(std::chrono::milliseconds::zero(), [this, watch] { second_launch_watcher(watch); });
}

void WindowPresenter::log_waiting_launches() {
  std::vector<LaunchRecord> launches;
  std::size_t unlogged = 0;
  {
    std::lock_guard lock(launches_mutex_);
    // The queue is taken out under the lock and logged after it, so logging never holds
    // launches_mutex_.
    launches.swap(waiting_launches_);
    std::swap(unlogged, unlogged_launches_);
  }
  for (const auto& launch : launches) {
    // Escaped like the arguments: a directory name with a line break must not forge a log line.
    config::log_info("app", fmt::format("再次启动：启动参数 {}，工作目录 {}", debug_list(launch.args),
                                        cut_for_log(fmt::format("{:?}", launch.working_dir))));
  }
  if (unlogged > 0) config::log_info("app", fmt::format("再次启动：另有 {} 次启动未逐条记录", unlogged));
}

void WindowPresenter::finish_second_launch(bool logged) {
  {
    std::lock_guard lock(launches_mutex_);
    if (!logged) {
      // Launches the handling gave up on before logging are dropped, not carried into a new round.
      waiting_launches_.clear();
      unlogged_launches_ = 0;
    }
    // Checking and clearing watching_ under the same lock that on_second_instance uses means any
    // launch queued after the log step sees either a chain still running or starts a new one.
    if (waiting_launches_.empty() && unlogged_launches_ == 0) {
      watching_ = false;
      return;
    }
  }
  auto watch = std::make_shared<SecondLaunchWatch>();
  timers_.schedule(std::chrono::milliseconds::zero(), [this, watch] { second_launch_watcher(watch); });
}

void WindowPresenter::watch_again_later(std::shared_ptr<SecondLaunchWatch> watch) {
  // The watch is moved into the timer, so the caller's pointer is empty afterwards.
  timers_.schedule(timing_.poll_interval, [this, watch = std::move(watch)] { second_launch_watcher(watch); });
}

void WindowPresenter::present_on_second_launch() {
  if (auto shown = show_main_window(kSecondLaunchReason); !shown) {
    config::log_warn("app", fmt::format("{}：呈现主窗口失败：{}", kSecondLaunchReason, shown.error()));
  }
}

void WindowPresenter::second_launch_watcher(std::shared_ptr<SecondLaunchWatch> watch) {
  // advance_second_launch moves watch out only on paths that return true, so watch is still held
  // whenever it is read below.
  if (advance_second_launch(watch)) return;
  // Given up before the log step (no window, or exiting): the launches waiting for it go with it.
  finish_second_launch(watch->phase != SecondLaunchWatch::Phase::FindWindow);
}

bool WindowPresenter::advance_second_launch(std::shared_ptr<SecondLaunchWatch>& watch) {
  using Phase = SecondLaunchWatch::Phase;
  const auto visible_now = [this] {
    auto visible = window_.is_visible();
    return visible && *visible;
  };
  switch (watch->phase) {
    case Phase::FindWindow:
      // The limit is checked before the window is, so with 20 tries at 100 ms the window is sought
      // for about two seconds.
      if (watch->count == timing_.window_search_tries) {
        config::log_warn("app", "再次启动：未找到主窗口，无法呈现");
        return false;
      }
      if (flags_.app_exiting.load()) return false;
      if (!window_.exists()) {
        ++watch->count;
        watch_again_later(std::move(watch));
        return true;
      }
      watch->phase = Phase::AwaitLog;
      watch->count = 0;
      [[fallthrough]];
    case Phase::AwaitLog:
      // After log_wait_tries waits the launches are logged anyway, whether or not the logger
      // reports ready.
      if (watch->count < timing_.log_wait_tries && !log_ready_()) {
        ++watch->count;
        watch_again_later(std::move(watch));
        return true;
      }
      log_waiting_launches();
      if (flags_.app_exiting.load()) return false;
      // A window put away in the tray is presented at once, without waiting for it to become
      // visible.
      if (flags_.main_window_hidden_to_tray.load()) {
        config::log_info("app", "再次启动：主窗口已收进托盘，立即呈现");
        present_on_second_launch();
        return false;
      }
      if (!visible_now()) {
        config::log_info("app", "再次启动：主窗口尚未显示，等界面就绪后再呈现");
        watch->phase = Phase::AwaitVisible;
        watch->count = 0;
        // With visibility_polls at 0, or while exiting, control falls to the break and the
        // presentation step after the switch.
        if (timing_.visibility_polls > 0 && !flags_.app_exiting.load()) {
          watch_again_later(std::move(watch));
          return true;
        }
      }
      break;
    case Phase::AwaitVisible:
      // The count is raised before the check, so visibility_polls bounds the number of polls; 100
      // polls at 100 ms wait about ten seconds before presenting regardless.
      ++watch->count;
      if (!visible_now() && watch->count < timing_.visibility_polls && !flags_.app_exiting.load()) {
        watch_again_later(std::move(watch));
        return true;
      }
      break;
  }
  // Every path that reaches here presents the window unless the program began exiting meanwhile.
  if (flags_.app_exiting.load()) return false;
  present_on_second_launch();
  return false;
}

}  // namespace vantrel::shell
