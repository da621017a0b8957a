/*
 * Tests the presenter that shows, restores and focuses the main window, using a fake window
 * control that records each call and a process-wide log that each test reads from its own starting
 * offset. show_main_window acts at once and fails only for a missing window or a failed show.
 * Refused focus leads to pinning on top and retrying, and a late focus is awaited on main-loop
 * timers, so tests pump the loop until the expected log line appears. spawn_fallback_show and
 * on_second_instance also work on timers, which the presenter's destruction cancels. Second
 * launches are logged on bounded single lines, and bursts coalesce into one presentation.
 */
#include "shell/window_presentation.hpp"

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "config/logger.hpp"
#include "shell/app_flags.hpp"
#include "support/dbus_test_session.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::shell {
namespace {

using namespace std::chrono_literals;

// One log for the whole test program (the logger is process-wide); each test reads what it added.
class LogEnvironment : public ::testing::Environment {
 public:
  // The temporary directory is static, so the log folder outlives every test that writes to it.
  void SetUp() override { config::init_logger(dir.path() / "logs", std::nullopt); }
  static inline vantrel::testing::TempDir dir;
};
const auto* const kLogEnvironment = ::testing::AddGlobalTestEnvironment(new LogEnvironment);

// Concatenates every file in the log folder in directory-iteration order, and returns an empty
// text while the folder does not yet exist.
std::string whole_log() {
  std::string text;
  const auto logs = LogEnvironment::dir.path() / "logs";
  if (!std::filesystem::exists(logs)) return text;
  for (const auto& entry : std::filesystem::directory_iterator(logs)) {
    std::ifstream in(entry.path());
    std::stringstream buffer;
    buffer << in.rdbuf();
    text += buffer.str();
  }
  return text;
}

// A window whose answers each test sets; it records what was asked of it.
class FakeWindow : public WindowControl {
 public:
  // Each test sets these answers before the presenter acts on them; they are atomic so the
  // presenter can read them without a lock.
  std::atomic<bool> present{true};
  std::atomic<bool> visible{false};
  std::atomic<bool> visibility_fails{false};
  std::atomic<bool> show_fails{false};
  std::atomic<bool> unminimize_fails{false};
  // Focus is granted only while the window is pinned on top, or always.
  std::atomic<bool> focus_always{true};
  std::atomic<bool> focus_when_pinned{true};
  std::atomic<bool> pin_fails{false};
  // Focus is granted by the window manager on the nth look at it, whatever was asked.
  std::atomic<int> focus_after_polls{0};

  bool exists() override { return present; }
  std::expected<bool, std::string> is_visible() override {
    if (visibility_fails) return std::unexpected(std::string("query failed"));
    return visible.load();
  }
  std::expected<void, std::string> show() override {
    record("show");
    if (show_fails) return std::unexpected(std::string("no display"));
    visible = true;
    return {};
  }
  std::expected<void, std::string> unminimize() override {
    record("unminimize");
    if (unminimize_fails) return std::unexpected(std::string("refused"));
    return {};
  }
  std::expected<void, std::string> set_focus() override {
    record("focus");
    // With focus_always false and focus_when_pinned true, the first focus attempt fails, a pin
    // follows, and the second attempt succeeds, which is the call order the pinning test expects.
    focused_ = focus_always || (pinned_ && focus_when_pinned);
    return {};
  }
  std::expected<bool, std::string> is_focused() override {
    // Counts down on each query, and the query that brings it to zero grants focus, so a value of
    // 4 makes the fourth look succeed; once at zero, the counter stays at zero.
    if (focus_after_polls > 0 && --focus_after_polls == 0) focused_ = true;
    return focused_.load();
  }
  std::expected<void, std::string> set_always_on_top(bool on_top) override {
    record(on_top ? "pin" : "unpin");
    if (pin_fails) return std::unexpected(std::string("no window manager"));
    pinned_ = on_top;
    return {};
  }

  // Returns a copy taken under the lock, so a test can compare it while timers may still be
  // recording calls.
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  void record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
  std::atomic<bool> pinned_{false};
  std::atomic<bool> focused_{false};
};

class WindowPresentation : public ::testing::Test {
 protected:
  // The log is shared by every test in the program, so its length at the start marks where this
  // test's additions begin.
  void SetUp() override { log_start_ = whole_log().size(); }

  // What this test added to the log.
  std::string log() { return whole_log().substr(log_start_); }

  // Runs the main loop until the log holds the text (the presenter's timers write it). A step may take
  // tens of timer turns of this thread, each of them late on a loaded machine: the suite's usual limit.
  bool logged(std::string_view text) {
    // Uses the default limit of pump_until.
    return testing::pump_until([&] { return log().find(text) != std::string::npos; });
  }

  FakeWindow window;
  AppFlags flags;
  PresentationTiming timing{.poll_interval = 5ms, .window_search_tries = 20, .log_wait_tries = 20, .visibility_polls = 100};

 private:
  std::size_t log_start_ = 0;
};

TEST_F(WindowPresentation, ShowsRestoresAndFocusesTheWindow) {
  flags.main_window_hidden_to_tray = true;
  WindowPresenter presenter(window, flags, timing);
  // The show, restore and focus steps run during the call itself: the calls are already recorded
  // and the tray flag is already cleared when it returns.
  ASSERT_TRUE(presenter.show_main_window("托盘图标").has_value());
  EXPECT_EQ(window.calls(), (std::vector<std::string>{"show", "unminimize", "focus"}));
  EXPECT_FALSE(flags.main_window_hidden_to_tray);
  EXPECT_NE(log().find("[INFO] [app] 主窗口从托盘恢复（托盘图标）"), std::string::npos) << log();
  EXPECT_NE(log().find("[INFO] [app] 主窗口前台化（托盘图标）：focused=true，置顶兜底=false"), std::string::npos)
      << log();
}

TEST_F(WindowPresentation, PinsTheWindowOnTopWhenFocusIsRefused) {
  window.focus_always = false;
  WindowPresenter presenter(window, flags, timing);
  ASSERT_TRUE(presenter.show_main_window("再次启动").has_value());
  ASSERT_TRUE(logged("[INFO] [app] 主窗口前台化（再次启动）：focused=true，置顶兜底=true")) << log();
  // The focus is refused, so the window is pinned, focused again and then unpinned.
  EXPECT_EQ(window.calls(), (std::vector<std::string>{"show", "unminimize", "focus", "pin", "focus", "unpin"}));
  EXPECT_EQ(log().find("主窗口从托盘恢复"), std::string::npos);
}

// A window manager that grants the focus a little later is waited for on main-loop timers: the call
// returns at once, nothing is pinned, and the outcome is logged once the focus has come.
TEST_F(WindowPresentation, AwaitsALateFocusOnTimersWithoutPinning) {
  window.focus_always = false;
  window.focus_when_pinned = false;
  window.focus_after_polls = 4;
  WindowPresenter presenter(window, flags, timing);
  ASSERT_TRUE(presenter.show_main_window("托盘图标").has_value());
  // Right after the call nothing has been logged, because the focus outcome is only written from a
  // timer.
  EXPECT_EQ(log().find("主窗口前台化"), std::string::npos) << log();
  ASSERT_TRUE(logged("[INFO] [app] 主窗口前台化（托盘图标）：focused=true，置顶兜底=false")) << log();
  EXPECT_EQ(window.calls(), (std::vector<std::string>{"show", "unminimize", "focus"}));
}

TEST_F(WindowPresentation, ReportsAWindowThatStaysUnfocusedAsAWarning) {
  window.focus_always = false;
  window.focus_when_pinned = false;
  // Every recovery step fails, yet the call still succeeds; the failures show up only as warnings
  // in the log.
  window.unminimize_fails = true;
  window.pin_fails = true;
  WindowPresenter presenter(window, flags, timing);
  ASSERT_TRUE(presenter.show_main_window("最后一个设备已断开").has_value());
  ASSERT_TRUE(logged("主窗口前台化（最后一个设备已断开）")) << log();
  const auto text = log();
  EXPECT_NE(text.find("[WARN] [app] 主窗口恢复（unminimize）失败：refused"), std::string::npos) << text;
  EXPECT_NE(text.find("[WARN] [app] 主窗口置顶兜底失败：no window manager"), std::string::npos) << text;
  EXPECT_NE(text.find("[WARN] [app] 主窗口前台化（最后一个设备已断开）：focused=false，置顶兜底=false"),
            std::string::npos)
      << text;
}

TEST_F(WindowPresentation, FailsWithoutAWindowOrWhenShowingFails) {
  WindowPresenter presenter(window, flags, timing);
  // A failed show returns its error before the tray flag is cleared, which is why the flag is
  // still set afterwards.
  window.present = false;
  EXPECT_EQ(presenter.show_main_window("托盘图标").error(), "未找到主窗口");
  window.present = true;
  window.show_fails = true;
  flags.main_window_hidden_to_tray = true;
  EXPECT_EQ(presenter.show_main_window("托盘图标").error(), "显示主窗口失败：no display");
  EXPECT_TRUE(flags.main_window_hidden_to_tray);
}

TEST_F(WindowPresentation, FallbackShowsAWindowTheInterfaceLeftHidden) {
  {
    // The scope ends the presenter before its calls are checked: the invisible window got exactly
    // one show.
    WindowPresenter presenter(window, flags, timing);
    presenter.spawn_fallback_show(10ms, "页面加载完成后仍未显示窗口");
    ASSERT_TRUE(logged("[WARN] [app] 前端未在期限内显示窗口（页面加载完成后仍未显示窗口），改由兜底显示（is_visible=Ok(false)）"))
        << log();
  }
  EXPECT_EQ(window.calls(), std::vector<std::string>{"show"});

  FakeWindow broken;
  broken.visibility_fails = true;
  broken.show_fails = true;
  WindowPresenter presenter(broken, flags, timing);
  presenter.spawn_fallback_show(10ms, "启动后仍未显示窗口");
  // A failed visibility query is logged as Err with the quoted message, and the fallback still
  // tries to show the window.
  ASSERT_TRUE(logged("改由兜底显示（is_visible=Err(\"query failed\")）")) << log();
  ASSERT_TRUE(logged("[WARN] [app] 兜底显示窗口失败：no display")) << log();
}

TEST_F(WindowPresentation, FallbackLeavesVisibleAndTrayHiddenWindowsAlone) {
  FakeWindow hidden_to_tray;
  {
    window.visible = true;
    WindowPresenter presenter(window, flags, timing);
    presenter.spawn_fallback_show(1ms, "启动后仍未显示窗口");
    WindowPresenter tray_presenter(hidden_to_tray, flags, timing);
    flags.main_window_hidden_to_tray = true;
    tray_presenter.spawn_fallback_show(1ms, "启动后仍未显示窗口");
    // Pumps the full 100ms with a condition that never holds, so the 1ms timers have surely fired
    // before the checks.
    testing::pump_until([] { return false; }, 100ms);
  }
  EXPECT_TRUE(window.calls().empty());
  EXPECT_TRUE(hidden_to_tray.calls().empty());
  EXPECT_EQ(log().find("兜底"), std::string::npos) << log();
}

TEST_F(WindowPresentation, CancelsPendingWaitsWhenDestroyed) {
  {
    WindowPresenter presenter(window, flags, timing);
    presenter.spawn_fallback_show(10ms, "启动后仍未显示窗口");
    // Both presenters are destroyed before the loop runs; pumping afterwards shows that neither
    // pending wait touches the window or writes to the log.
    presenter.on_second_instance({}, "/");
  }
  testing::pump_until([] { return false; }, 100ms);
  EXPECT_TRUE(window.calls().empty());
  EXPECT_EQ(log().find("再次启动"), std::string::npos) << log();
}

TEST_F(WindowPresentation, PresentsTheWindowForASecondLaunch) {
  window.visible = true;
  WindowPresenter presenter(window, flags, timing);
  // The quotes inside the argument and the space in the directory check that the log quotes and
  // escapes each value.
  presenter.on_second_instance({"--x", "a \"b\""}, "/work dir");
  ASSERT_TRUE(logged("主窗口前台化（再次启动）：focused=true，置顶兜底=false")) << log();
  EXPECT_NE(log().find(R"([INFO] [app] 再次启动：启动参数 ["--x", "a \"b\""]，工作目录 "/work dir")"),
            std::string::npos)
      << log();
}

std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  // Matches do not overlap, because each search resumes after the end of the previous match.
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// What a second launch brings is logged on one line of bounded length, whatever it holds.
TEST_F(WindowPresentation, LogsASecondLaunchOnOneBoundedLine) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string working_dir;
    std::string expected;
  };
  // Line breaks are written as escapes, so a forged level prefix cannot start a log line of its
  // own; overlong values and long argument lists are cut short.
  const std::vector<Case> cases = {
      {"line break in the directory", {}, "/tmp/x\n[ERROR] [app] forged", R"(工作目录 "/tmp/x\n[ERROR] [app] forged")"},
      {"line break in an argument", {"a\r\nb"}, "/", R"(启动参数 ["a\r\nb"])"},
      {"an overlong argument", {std::string(60000, 'a')}, "/", R"(启动参数 ["aaaa)"},
      {"many arguments", std::vector<std::string>(5000, "arg"), "/", R"(启动参数 ["arg", "arg")"},
      {"an overlong directory", {}, "/" + std::string(4000, 'd'), R"(工作目录 "/ddd)"},
  };
  for (const auto& c : cases) {
    // The offset makes each case inspect only the lines it added itself.
    const std::size_t start = log().size();
    window.visible = true;
    {
      WindowPresenter presenter(window, flags, timing);
      presenter.on_second_instance(c.args, c.working_dir);
      ASSERT_TRUE(testing::pump_until(
          [&] { return log().find("主窗口前台化（再次启动）", start) != std::string::npos; }))
          << c.what;
    }
    const std::string text = log().substr(start);
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.what << "\n" << text;
    EXPECT_EQ(text.find("\n[ERROR]"), std::string::npos) << c.what;
    // Splits the text at every newline, including a final line with no newline, and requires each
    // line to stay under 2600 bytes.
    for (std::size_t begin = 0, end = 0; begin < text.size(); begin = end + 1) {
      end = std::min(text.find('\n', begin), text.size());
      EXPECT_LT(end - begin, 2600u) << c.what;
    }
  }
}

// A burst of second launches while the window is not ready yet gives one presentation; the first
// launches are logged one by one and the rest counted.
TEST_F(WindowPresentation, CoalescesABurstOfSecondLaunches) {
  WindowPresenter presenter(window, flags, timing);
  // The window is still invisible, so the launches only queue up: 16 are logged one by one (--n=0
  // to --n=15) and the other 1000 − 16 = 984 are counted in a single line.
  for (int i = 0; i < 1000; ++i) presenter.on_second_instance({fmt::format("--n={}", i)}, "/");
  ASSERT_TRUE(logged("再次启动：另有 984 次启动未逐条记录")) << log();
  // Making the window visible lets the one pending presentation go ahead.
  window.visible = true;
  ASSERT_TRUE(logged("主窗口前台化（再次启动）")) << log();
  // Extra pumping gives a second presentation the time to appear, if one were pending.
  testing::pump_until([] { return false; }, 100ms);
  const auto text = log();
  EXPECT_EQ(occurrences(text, "再次启动：启动参数"), 16u);
  EXPECT_EQ(occurrences(text, "主窗口前台化（再次启动）"), 1u);
  EXPECT_NE(text.find(R"(启动参数 ["--n=15"])"), std::string::npos);

  // A launch after that one has been handled is handled in turn.
  presenter.on_second_instance({"--later"}, "/");
  ASSERT_TRUE(logged(R"(启动参数 ["--later"])")) << log();
  ASSERT_TRUE(testing::pump_until([&] { return occurrences(log(), "主窗口前台化（再次启动）") == 2; }));
}

TEST_F(WindowPresentation, PresentsATrayHiddenWindowAtOnceForASecondLaunch) {
  flags.main_window_hidden_to_tray = true;
  WindowPresenter presenter(window, flags, timing);
  presenter.on_second_instance({}, "/");
  ASSERT_TRUE(logged("主窗口前台化（再次启动）")) << log();
  const auto text = log();
  // A window hidden to the tray is presented straight away, without waiting for the interface.
  EXPECT_NE(text.find("[INFO] [app] 再次启动：主窗口已收进托盘，立即呈现"), std::string::npos) << text;
  EXPECT_NE(text.find("[INFO] [app] 主窗口从托盘恢复（再次启动）"), std::string::npos) << text;
}

TEST_F(WindowPresentation, WaitsForTheInterfaceBeforePresentingAStartingWindow) {
  WindowPresenter presenter(window, flags, timing);
  presenter.on_second_instance({}, "/");
  ASSERT_TRUE(logged("[INFO] [app] 再次启动：主窗口尚未显示，等界面就绪后再呈现")) << log();
  // The window is neither visible nor hidden to the tray, so no call is made until it becomes
  // visible.
  EXPECT_TRUE(window.calls().empty());
  window.visible = true;
  ASSERT_TRUE(logged("主窗口前台化（再次启动）")) << log();
}

TEST_F(WindowPresentation, GivesUpASecondLaunchWithoutAWindowOrWhileExiting) {
  window.present = false;
  {
    WindowPresenter presenter(window, flags, timing);
    presenter.on_second_instance({}, "/");
    ASSERT_TRUE(logged("[WARN] [app] 再次启动：未找到主窗口，无法呈现")) << log();
  }
  flags.app_exiting = true;
  window.present = true;
  window.visible = true;
  WindowPresenter presenter(window, flags, timing);
  presenter.on_second_instance({}, "/");
  // An exiting application is recognised during the call itself: the line is already logged
  // without pumping, and the window is left alone.
  EXPECT_NE(log().find("[INFO] [app] 再次启动：首个实例正在退出，忽略本次激活"), std::string::npos) << log();
  EXPECT_TRUE(window.calls().empty());
}

}  // namespace
}  // namespace vantrel::shell
