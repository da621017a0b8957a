#include "shell/window_presentation.hpp"

#include <condition_variable>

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

WindowPresenter::~WindowPresenter() {
  std::vector<Worker> threads;
  {
    std::lock_guard lock(threads_mutex_);
    threads.swap(threads_);
  }
  for (auto& worker : threads) worker.thread.request_stop();
  // jthread joins on destruction.
}

void WindowPresenter::start(std::function<void(std::stop_token)> body) {
  std::lock_guard lock(threads_mutex_);
  // Threads that have finished are joined here (a jthread stays joinable after its body returned), so
  // every page load or second launch does not leave one more thread behind for the rest of the run.
  std::erase_if(threads_, [](const Worker& worker) { return worker.done->load(); });
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::jthread thread([done, body = std::move(body)](std::stop_token stop) {
      body(stop);
      done->store(true);
    });
    threads_.push_back(Worker{std::move(done), std::move(thread)});
  } catch (const std::system_error&) {
    // A thread that cannot start only loses this one presentation.
  }
}

std::size_t WindowPresenter::thread_count() {
  std::lock_guard lock(threads_mutex_);
  return threads_.size();
}

bool WindowPresenter::sleep_for(std::stop_token stop, std::chrono::milliseconds delay) {
  std::mutex mutex;
  std::condition_variable_any cv;
  std::unique_lock lock(mutex);
  cv.wait_for(lock, stop, delay, [] { return false; });
  return !stop.stop_requested();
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
  start([this, delay, reason = std::move(reason)](std::stop_token stop) {
    if (!sleep_for(stop, delay)) return;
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

void WindowPresenter::on_second_instance(std::vector<std::string> args, std::string working_dir) {
  if (flags_.app_exiting.load()) {
    config::log_info("app", "再次启动：首个实例正在退出，忽略本次激活");
    return;
  }
  start([this, args = std::move(args), working_dir = std::move(working_dir)](std::stop_token stop) {
    second_launch_watcher(stop, args, working_dir);
  });
}

void WindowPresenter::present_on_second_launch() {
  if (auto shown = show_main_window(kSecondLaunchReason); !shown) {
    config::log_warn("app", fmt::format("{}：呈现主窗口失败：{}", kSecondLaunchReason, shown.error()));
  }
}

void WindowPresenter::second_launch_watcher(std::stop_token stop, const std::vector<std::string>& args,
                                            const std::string& working_dir) {
  bool found = false;
  for (int attempt = 0; attempt < timing_.window_search_tries; ++attempt) {
    if (flags_.app_exiting.load()) return;
    if (window_.exists()) {
      found = true;
      break;
    }
    if (!sleep_for(stop, timing_.poll_interval)) return;
  }
  if (!found) {
    config::log_warn("app", "再次启动：未找到主窗口，无法呈现");
    return;
  }
  for (int check = 0; check < timing_.log_wait_tries && !log_ready_(); ++check) {
    if (!sleep_for(stop, timing_.poll_interval)) return;
  }
  config::log_info("app", fmt::format("再次启动：启动参数 {}，工作目录 {}", debug_list(args), working_dir));
  if (flags_.app_exiting.load()) return;
  if (flags_.main_window_hidden_to_tray.load()) {
    config::log_info("app", "再次启动：主窗口已收进托盘，立即呈现");
    present_on_second_launch();
    return;
  }
  const auto visible_now = [this] {
    auto visible = window_.is_visible();
    return visible && *visible;
  };
  if (!visible_now()) {
    config::log_info("app", "再次启动：主窗口尚未显示，等界面就绪后再呈现");
    for (int poll = 0; poll < timing_.visibility_polls && !flags_.app_exiting.load(); ++poll) {
      if (!sleep_for(stop, timing_.poll_interval)) return;
      if (visible_now()) break;
    }
  }
  if (flags_.app_exiting.load()) return;
  present_on_second_launch();
}

}  // namespace vantrel::shell
