#include "shell/window_presentation.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "config/logger.hpp"

namespace vantrel::shell {

namespace {

constexpr std::string_view kSecondLaunchReason = "再次启动";

// The debug rendering of an argument list: ["a", "b \"c\""].
std::string debug_list(const std::vector<std::string>& items) {
  std::vector<std::string> quoted;
  quoted.reserve(items.size());
  for (const auto& item : items) quoted.push_back(fmt::format("{:?}", item));
  return fmt::format("[{}]", fmt::join(quoted, ", "));
}

std::string debug_outcome(const std::expected<bool, std::string>& outcome) {
  if (outcome) return fmt::format("Ok({})", *outcome);
  return fmt::format("Err({:?})", outcome.error());
}

}  // namespace

WindowPresenter::WindowPresenter(WindowControl& window, AppFlags& flags, PresentationTiming timing,
                                 std::function<bool()> log_ready)
    : window_(window), flags_(flags), timing_(timing), log_ready_(std::move(log_ready)) {
  if (!log_ready_) log_ready_ = [] { return config::logger_initialized(); };
}

std::expected<void, std::string> WindowPresenter::show_main_window(std::string_view reason) {
  if (flags_.main_window_hidden_to_tray.load()) {
    config::log_info("app", fmt::format("主窗口从托盘恢复（{}）", reason));
  }
  if (!window_.exists()) return std::unexpected(std::string("未找到主窗口"));
  if (auto shown = window_.show(); !shown) {
    return std::unexpected(fmt::format("显示主窗口失败：{}", shown.error()));
  }
  flags_.main_window_hidden_to_tray.exchange(false);
  if (auto restored = window_.unminimize(); !restored) {
    config::log_warn("app", fmt::format("主窗口恢复（unminimize）失败：{}", restored.error()));
  }
  const auto focused_now = [this] {
    auto focused = window_.is_focused();
    return focused && *focused;
  };
  bool focused = window_.set_focus().has_value() && focused_now();
  bool pinned = false;
  if (!focused) {
    if (auto on_top = window_.set_always_on_top(true); !on_top) {
      config::log_warn("app", fmt::format("主窗口置顶兜底失败：{}", on_top.error()));
    } else {
      pinned = true;
      (void)window_.set_focus();
      if (auto released = window_.set_always_on_top(false); !released) {
        config::log_warn("app", fmt::format("主窗口取消置顶失败：{}", released.error()));
      }
    }
  }
  focused = focused_now();
  const auto line = fmt::format("主窗口前台化（{}）：focused={}，置顶兜底={}", reason, focused, pinned);
  if (focused) {
    config::log_info("app", line);
  } else {
    config::log_warn("app", line);
  }
  return {};
}

void WindowPresenter::spawn_fallback_show(std::chrono::milliseconds delay, std::string reason) {
  timers_.schedule(delay, [this, reason = std::move(reason)] {
    if (flags_.main_window_hidden_to_tray.load() || !window_.exists()) return;
    const auto visible = window_.is_visible();
    if (visible && *visible) return;
    config::log_warn("app", fmt::format("前端未在期限内显示窗口（{}），改由兜底显示（is_visible={}）",
                                        reason, debug_outcome(visible)));
    if (auto shown = window_.show(); !shown) {
      config::log_warn("app", fmt::format("兜底显示窗口失败：{}", shown.error()));
    }
  });
}

void WindowPresenter::on_page_loaded() {
  spawn_fallback_show(kPageLoadFallbackDelay, "页面加载完成后仍未显示窗口");
}

// Where a second launch's handling stands between its timer steps.
struct WindowPresenter::SecondLaunchWatch {
  enum class Phase { FindWindow, AwaitLog, AwaitVisible };
  std::vector<std::string> args;
  std::string working_dir;
  Phase phase = Phase::FindWindow;
  int count = 0;  // tries, checks or polls made in the phase so far
};

void WindowPresenter::on_second_instance(std::vector<std::string> args, std::string working_dir) {
  if (flags_.app_exiting.load()) {
    config::log_info("app", "再次启动：首个实例正在退出，忽略本次激活");
    return;
  }
  auto watch = std::make_shared<SecondLaunchWatch>();
  watch->args = std::move(args);
  watch->working_dir = std::move(working_dir);
  timers_.schedule(std::chrono::milliseconds::zero(), [this, watch] { second_launch_watcher(watch); });
}

void WindowPresenter::watch_again_later(std::shared_ptr<SecondLaunchWatch> watch) {
  timers_.schedule(timing_.poll_interval, [this, watch = std::move(watch)] { second_launch_watcher(watch); });
}

void WindowPresenter::present_on_second_launch() {
  if (auto shown = show_main_window(kSecondLaunchReason); !shown) {
    config::log_warn("app", fmt::format("{}：呈现主窗口失败：{}", kSecondLaunchReason, shown.error()));
  }
}

void WindowPresenter::second_launch_watcher(std::shared_ptr<SecondLaunchWatch> watch) {
  using Phase = SecondLaunchWatch::Phase;
  const auto visible_now = [this] {
    auto visible = window_.is_visible();
    return visible && *visible;
  };
  switch (watch->phase) {
    case Phase::FindWindow:
      if (watch->count == timing_.window_search_tries) {
        config::log_warn("app", "再次启动：未找到主窗口，无法呈现");
        return;
      }
      if (flags_.app_exiting.load()) return;
      if (!window_.exists()) {
        ++watch->count;
        watch_again_later(std::move(watch));
        return;
      }
      watch->phase = Phase::AwaitLog;
      watch->count = 0;
      [[fallthrough]];
    case Phase::AwaitLog:
      if (watch->count < timing_.log_wait_tries && !log_ready_()) {
        ++watch->count;
        watch_again_later(std::move(watch));
        return;
      }
      config::log_info("app", fmt::format("再次启动：启动参数 {}，工作目录 {}", debug_list(watch->args),
                                          watch->working_dir));
      if (flags_.app_exiting.load()) return;
      if (flags_.main_window_hidden_to_tray.load()) {
        config::log_info("app", "再次启动：主窗口已收进托盘，立即呈现");
        present_on_second_launch();
        return;
      }
      if (!visible_now()) {
        config::log_info("app", "再次启动：主窗口尚未显示，等界面就绪后再呈现");
        watch->phase = Phase::AwaitVisible;
        watch->count = 0;
        if (timing_.visibility_polls > 0 && !flags_.app_exiting.load()) {
          watch_again_later(std::move(watch));
          return;
        }
      }
      break;
    case Phase::AwaitVisible:
      ++watch->count;
      if (!visible_now() && watch->count < timing_.visibility_polls && !flags_.app_exiting.load()) {
        watch_again_later(std::move(watch));
        return;
      }
      break;
  }
  if (flags_.app_exiting.load()) return;
  present_on_second_launch();
}

}  // namespace vantrel::shell
