// The tray's log lines. The logger is one per process, so this file holds a single test.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/logger.hpp"
#include "shell/app_flags.hpp"
#include "shell/tray.hpp"
#include "support/dbus_test_session.hpp"
#include "support/log_lines.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::shell {
namespace {

using namespace std::chrono_literals;

TEST(TrayLog, WritesTheLinesOfItsLifecycle) {
  testing::TempDir dir;
  // Log lines go under the test's own temporary directory, where logged_lines reads them back at
  // the end.
  config::init_logger(dir / "logs", 7);
  testing::DbusTestSession session(dir.path());
  testing::BusPtr app_bus = session.connect();
  testing::BusPtr host_bus = session.connect();

  TrayState state;
  AppFlags flags;
  TrayActions actions;
  actions.show_main_window = [](std::string_view) -> std::expected<void, std::string> {
    return std::unexpected(std::string("未找到主窗口"));
  };
  // The first quit cannot reach the interface; the second one can, but the interface never finishes.
  int quits = 0;
  // The first call fails, so the tray exits at once. The second succeeds, so the tray waits for
  // the interface and then exits by its fallback. That is how exits reaches 2.
  actions.emit_quit_requested = [&quits]() -> std::expected<void, std::string> {
    if (++quits == 1) return std::unexpected(std::string("no page"));
    return {};
  };
  int exits = 0;
  actions.request_exit = [&exits](int) { ++exits; };
  // This is the same timing the tray fixture uses, whose quit test shows the fallback exit coming
  // no sooner than 50 ms after the quit event.
  TrayController tray(state, flags, std::move(actions), TrayTiming{50ms, 2000ms});

  // Scale 1.5 gives a 24-pixel target and the 24-pixel row. That line is logged even though
  // creation then fails for lack of a watcher.
  tray.create_tray(app_bus.get(), "black", "zh", 1.5);  // no tray host yet
  session.start_child({VANTREL_FAKE_SNI_WATCHER});
  ASSERT_TRUE(testing::pump_until([&] { return testing::name_has_owner(host_bus.get(), kStatusNotifierWatcherName); }));
  tray.create_tray(app_bus.get(), "black", "zh", 1.5);
  ASSERT_TRUE(state.available.load());

  // The host side reaches the item through the bus name the created icon took.
  const std::string item = state.icon.copy()->bus_name();
  auto click = [&](std::int32_t id) {
    testing::call_and_pump(host_bus.get(), item.c_str(), kTrayMenuPath, "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
  };
  // Activate asks for the main window, whose action fails here, which yields the first warning
  // from the tray.
  testing::call_and_pump(host_bus.get(), item.c_str(), kStatusNotifierItemPath, "org.kde.StatusNotifierItem",
                         "Activate", g_variant_new("(ii)", 0, 0));
  // Id 99 names no menu item; the tray only logs a warning for it.
  click(99);
  click(2);
  click(2);
  ASSERT_TRUE(testing::pump_until([&] { return exits == 2; }));
  tray.remove_tray();
  // Removing again leaves nothing to do, so exactly one removal line appears in the log.
  tray.remove_tray();

  EXPECT_THAT(testing::logged_lines(dir / "logs"),
              ::testing::ElementsAre("[INFO] [tray] 托盘图标取 24px 原生层（目标 24px）",
                                     "[WARN] [app] 创建托盘失败：系统托盘不可用（没有 StatusNotifierWatcher）",
                                     "[INFO] [tray] 托盘图标取 24px 原生层（目标 24px）",
                                     "[INFO] [tray] 托盘图标已创建",
                                     "[WARN] [tray] 托盘显示主窗口失败：未找到主窗口",
                                     "[WARN] [tray] 未知托盘菜单项 99",
                                     "[INFO] [tray] 托盘退出：请求退出应用",
                                     "[WARN] [tray] 托盘退出事件发送失败，直接退出：no page",
                                     "[INFO] [tray] 托盘退出：请求退出应用",
                                     "[WARN] [tray] 托盘退出：前端未在期限内响应，直接退出",
                                     "[INFO] [tray] 托盘图标已移除"));
}

}  // namespace
}  // namespace vantrel::shell
