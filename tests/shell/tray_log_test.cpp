// The tray's log lines. The logger is one per process, so this file holds a single test.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/daily_log_writer.hpp"
#include "config/logger.hpp"
#include "shell/tray.hpp"
#include "support/dbus_test_session.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::shell {
namespace {

using namespace std::chrono_literals;

// Every line of the day files without its time stamp ("YYYY-MM-DD hh:mm:ss.mmm ").
std::vector<std::string> logged(const std::filesystem::path& directory) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (config::parse_day_file_name(entry.path().filename().string())) files.push_back(entry.path());
  }
  std::ranges::sort(files);
  std::vector<std::string> lines;
  for (const auto& file : files) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line.size() > 24 ? line.substr(24) : line);
  }
  return lines;
}

TEST(TrayLog, WritesTheLinesOfItsLifecycle) {
  testing::TempDir dir;
  config::init_logger(dir / "logs", 7);
  testing::DbusTestSession session(dir.path());
  testing::BusPtr app_bus = session.connect();
  testing::BusPtr host_bus = session.connect();

  TrayState state;
  TrayActions actions;
  actions.show_main_window = [](std::string_view) -> std::expected<void, std::string> {
    return std::unexpected(std::string("未找到主窗口"));
  };
  actions.emit_quit_requested = []() -> std::expected<void, std::string> {
    return std::unexpected(std::string("no page"));
  };
  actions.request_exit = [](int) {};
  TrayController tray(state, std::move(actions), TrayTiming{50ms, 2000ms});

  tray.create_tray(app_bus.get(), "black", "zh", 1.5);  // no tray host yet
  session.start_child({VANTREL_FAKE_SNI_WATCHER});
  ASSERT_TRUE(testing::pump_until([&] { return testing::name_has_owner(host_bus.get(), kStatusNotifierWatcherName); }));
  tray.create_tray(app_bus.get(), "black", "zh", 1.5);
  ASSERT_TRUE(state.available.load());

  const std::string item = state.icon.copy()->bus_name();
  auto click = [&](std::int32_t id) {
    testing::call_and_pump(host_bus.get(), item.c_str(), kTrayMenuPath, "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
  };
  testing::call_and_pump(host_bus.get(), item.c_str(), kStatusNotifierItemPath, "org.kde.StatusNotifierItem",
                         "Activate", g_variant_new("(ii)", 0, 0));
  click(99);
  click(2);
  tray.remove_tray();
  tray.remove_tray();

  EXPECT_THAT(logged(dir / "logs"),
              ::testing::ElementsAre("[INFO] [tray] 托盘图标取 24px 原生层（目标 24px）",
                                     "[WARN] [app] 创建托盘失败：系统托盘不可用（没有 StatusNotifierWatcher）",
                                     "[INFO] [tray] 托盘图标取 24px 原生层（目标 24px）",
                                     "[INFO] [tray] 托盘图标已创建",
                                     "[WARN] [tray] 托盘显示主窗口失败：未找到主窗口",
                                     "[WARN] [tray] 未知托盘菜单项 99",
                                     "[INFO] [tray] 托盘退出：请求退出应用",
                                     "[WARN] [tray] 托盘退出事件发送失败，直接退出：no page",
                                     "[INFO] [tray] 托盘图标已移除"));
}

}  // namespace
}  // namespace vantrel::shell
