/*
 * Tests the window, external-link, tray and local-control commands, all expected to answer inline.
 * Desktop actions go through the rig, which records each call as a "verb target" string and fails
 * every call with `desktop_failure` while that is set. The tray tests run once without a tray and
 * once with a real status-notifier icon on a private D-Bus session, whose connection is then
 * closed under it.
 */
#include "app/commands/window_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/tray.hpp"
#include "support/command_rig.hpp"
#include "support/dbus_test_session.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::app::commands {
namespace {

using nlohmann::json;
using testing::CommandRig;
using testing::ok;
using testing::refused;
using testing::user_error;

class WindowCommands : public ::testing::Test {
 protected:
  testing::CommandAnswer call(const std::string& name, json args = json::object()) {
    auto answer = rig_.call_inline(name, std::move(args));
    EXPECT_TRUE(answer.has_value()) << name << " was not answered inline";
    return answer.value_or(testing::CommandAnswer{});
  }
  std::vector<std::string> opened() { return rig_.desktop_calls(); }

  CommandRig rig_;
};

TEST_F(WindowCommands, ExternalLinksOpenTheirTargets) {
  // Each known id opens its fixed address, recorded in call order.
  EXPECT_EQ(call("open_external_link", {{"link", "repo"}}), ok(nullptr));
  EXPECT_EQ(call("open_external_link", {{"link", "license"}}), ok(nullptr));
  EXPECT_EQ(call("open_external_link", {{"link", "website"}}), ok(nullptr));
  EXPECT_EQ(opened(), (std::vector<std::string>{"open https://github.com/pelvar/Vantrel",
                                                "open https://github.com/pelvar/Vantrel/blob/main/LICENSE",
                                                "open https://pelvar.github.io/"}));
  // Link ids are matched case-sensitively, so "Repo" is unknown; the detail lists the three valid
  // ids.
  EXPECT_EQ(call("open_external_link", {{"link", "Repo"}}),
            user_error("link.unknown", "未知的链接标识「Repo」（可用：repo / license / website）"));
  rig_.desktop_failure = "系统未能交给默认处理器（没有可用的处理程序）";
  // The link command wraps the desktop failure as a user error, while the project-page command
  // below refuses with the raw text.
  EXPECT_EQ(call("open_external_link", {{"link", "repo"}}),
            user_error("link.openFailed", "系统未能交给默认处理器（没有可用的处理程序）"));
  EXPECT_EQ(call("open_tovu_project_page"), refused("系统未能交给默认处理器（没有可用的处理程序）"));
  rig_.desktop_failure.reset();
  // The recorded calls are cleared so the next check sees only the project page.
  rig_.clear_desktop_calls();
  EXPECT_EQ(call("open_tovu_project_page"), ok(nullptr));
  EXPECT_EQ(opened(), std::vector<std::string>{"open " + std::string(kTovuProjectPage)});
}

TEST_F(WindowCommands, OpenLogDirCreatesItFirst) {
  const auto logs = rig_.data / "logs";
  // The logs directory under the data dir is created before the explore call, so the desktop never
  // gets a missing path.
  EXPECT_EQ(call("open_log_dir"), ok(nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(logs));
  EXPECT_EQ(opened(), std::vector<std::string>{"explore " + logs.string()});
  // When the app data dir cannot be found, the command refuses with that error text.
  rig_.location.app_data_dir = std::unexpected(std::string("unknown path"));
  EXPECT_EQ(call("open_log_dir"), refused("unknown path"));
}

TEST_F(WindowCommands, BringToFrontLeavesAWindowHiddenToTheTray) {
  testing::LogCapture log;
  // Setting the tray-hidden flag makes bring-to-front a no-op, so nothing reaches the desktop.
  EXPECT_EQ(call("set_tray_hidden", {{"hidden", true}}), ok(nullptr));
  EXPECT_TRUE(rig_.flags.main_window_hidden_to_tray.load());
  EXPECT_EQ(call("bring_main_window_to_front"), ok(nullptr));
  EXPECT_TRUE(opened().empty());
  EXPECT_EQ(call("set_tray_hidden", {{"hidden", false}}), ok(nullptr));
  EXPECT_EQ(call("bring_main_window_to_front"), ok(nullptr));
  // Once the flag is cleared, bring-to-front asks the desktop to show the window, with the text
  // shown here.
  EXPECT_EQ(opened(), std::vector<std::string>{"show 最后一个设备已断开"});
  rig_.desktop_failure = "主窗口不存在";
  EXPECT_EQ(call("bring_main_window_to_front"), refused("主窗口不存在"));
  // Three lines: one for the hide, one for the skipped raise and one for the clear. The failed
  // show above adds none.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"[INFO] [app] 主窗口已收进托盘",
                                                   "[INFO] [app] 主窗口已收进托盘（最后一个设备已断开），跳过前台化",
                                                   "[INFO] [app] 主窗口隐藏状态已清除"}));
}

TEST_F(WindowCommands, TrayCommandsWithoutATray) {
  testing::LogCapture log;
  // Without a tray, both icon styles are refused.
  EXPECT_EQ(call("get_tray_status"), ok(false));
  EXPECT_EQ(call("set_tray_icon_style", {{"style", "purple"}}), refused("托盘不可用"));
  EXPECT_EQ(call("set_tray_icon_style", {{"style", "white"}}), refused("托盘不可用"));
  // Whitespace-only labels are refused before the tray is consulted, and valid labels answer ok
  // even with no tray.
  EXPECT_EQ(call("set_tray_menu_labels", {{"show", " "}, {"quit", "Quit"}}), refused("托盘菜单文案不能为空"));
  EXPECT_EQ(call("set_tray_menu_labels", {{"show", "Show"}, {"quit", "\t"}}), refused("托盘菜单文案不能为空"));
  EXPECT_EQ(call("set_tray_menu_labels", {{"show", "Show"}, {"quit", "Quit"}}), ok(nullptr));
  // Only "purple" logs a warning, as an unknown style; "white" is known and logs nothing.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[WARN] [tray] 未知托盘图标样式 purple，按彩色处理"});
  rig_.tray.available = true;
  EXPECT_EQ(call("get_tray_status"), ok(true));
}

TEST_F(WindowCommands, TrayCommandsAnswerAFailedUpdateOfTheIcon) {
  testing::TempDir bus_dir;
  testing::DbusTestSession session(bus_dir.path());
  // The fake watcher runs on the private bus, and the test waits until it owns the watcher name so
  // the icon has a host to register with.
  GSubprocess* host = session.start_child({VANTREL_FAKE_SNI_WATCHER});
  const testing::BusPtr host_bus = session.connect();
  ASSERT_TRUE(testing::pump_until(
      [&] { return testing::name_has_owner(host_bus.get(), shell::kStatusNotifierWatcherName); }));
  // The app gets its own connection, so closing it later does not take the host down.
  const testing::BusPtr app_bus = session.connect();
  auto image = shell::load_tray_icon("color", 1.0);
  auto menu = shell::build_tray_menu("Show", "Quit");
  ASSERT_TRUE(image && menu);
  auto icon = shell::StatusNotifierTray::create(app_bus.get(), {"main", "Vantrel", *image, *menu, {}, std::chrono::seconds(2)});
  ASSERT_TRUE(icon.has_value()) << icon.error();
  // Once the icon is in the rig's slot, both updates reach it while the bus is still open.
  rig_.tray.icon.put(*icon);
  rig_.tray.available = true;
  EXPECT_EQ(call("set_tray_icon_style", {{"style", "white"}}), ok(nullptr));
  EXPECT_EQ(call("set_tray_menu_labels", {{"show", "Open"}, {"quit", "Leave"}}), ok(nullptr));

  // The bus goes away under the icon: the update cannot reach the tray host. The close returns before
  // the connection's worker has seen the stream end; until then GLib still queues and accepts a signal.
  ASSERT_TRUE(g_dbus_connection_close_sync(app_bus.get(), nullptr, nullptr));
  ASSERT_TRUE(testing::pump_until([&] { return g_dbus_connection_is_closed(app_bus.get()) != FALSE; }));
  testing::LogCapture log;
  const auto restyled = call("set_tray_icon_style", {{"style", "black"}});
  EXPECT_FALSE(restyled.ok);
  // A failed update answers its prefix followed by a non-empty reason.
  EXPECT_TRUE(restyled.value.is_string() && restyled.value.get<std::string>().starts_with("切换托盘图标失败：") &&
              restyled.value.get<std::string>().size() > std::string_view("切换托盘图标失败：").size())
      << restyled.value.dump();
  const auto relabelled = call("set_tray_menu_labels", {{"show", "Open"}, {"quit", "Leave"}});
  EXPECT_FALSE(relabelled.ok);
  EXPECT_TRUE(relabelled.value.is_string() && relabelled.value.get<std::string>().starts_with("更新托盘菜单失败：") &&
              relabelled.value.get<std::string>().size() > std::string_view("更新托盘菜单失败：").size())
      << relabelled.value.dump();
  // A style that did not reach the tray is not reported as switched.
  EXPECT_EQ(log.text().find("托盘图标样式切换为"), std::string::npos) << log.text();
  // The rig's slot is emptied before the host stops.
  rig_.tray.icon.put(nullptr);
  session.stop_child(host);
}

TEST_F(WindowCommands, MarkAppExitingSetsTheFlag) {
  testing::LogCapture log;
  EXPECT_EQ(call("mark_app_exiting"), ok(nullptr));
  EXPECT_TRUE(rig_.flags.app_exiting.load());
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[INFO] [app] 关闭请求：按直接退出处理"});
}

TEST_F(WindowCommands, LocalControlStatusAnswersTheServicesStatusWithAbsentKeysLeftOut) {
  using local_control::RuntimeStatusKind;
  using testing::ordered;
  // In the default state the answer holds only the status.
  EXPECT_EQ(call("get_local_control_status"), ok(ordered(R"({"status":"disabled"})")));
  rig_.local_control_status = {RuntimeStatusKind::Error, "本地控制服务暂不可用。", std::nullopt, std::nullopt};
  // Only present optional fields are written: an error carries its message but no URLs.
  EXPECT_EQ(call("get_local_control_status"), ok(ordered(R"({"status":"error","message":"本地控制服务暂不可用。"})")));
  rig_.local_control_status = {RuntimeStatusKind::Running, std::nullopt, "http://127.0.0.1:4567",
                               "http://127.0.0.1:4567/api-docs"};
  // A running service carries both URLs but no message.
  EXPECT_EQ(call("get_local_control_status").value.dump(),
            R"({"status":"running","baseUrl":"http://127.0.0.1:4567","apiDocsUrl":"http://127.0.0.1:4567/api-docs"})");
}

TEST_F(WindowCommands, LocalControlDocsOpenOnlyALoopbackAddressOfTheRunningService) {
  using local_control::RuntimeStatusKind;
  // Only a running service opens its docs; starting and error are refused alike.
  EXPECT_EQ(call("open_local_control_docs"), refused("本地服务未运行。"));
  rig_.local_control_status = {RuntimeStatusKind::Starting, std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(call("open_local_control_docs"), refused("本地服务未运行。"));
  rig_.local_control_status = {RuntimeStatusKind::Error, "端口被占用", std::nullopt, std::nullopt};
  EXPECT_EQ(call("open_local_control_docs"), refused("本地服务未运行。"));
  for (const char* url :
       {"", "https://127.0.0.1:4567/api-docs", "http://127.0.0.1.example:80/", "http://evil.example/"}) {
    rig_.local_control_status = {RuntimeStatusKind::Running, std::nullopt, "http://127.0.0.1:4567", std::string(url)};
    EXPECT_EQ(call("open_local_control_docs"), refused("接口文档地址不可用。")) << url;
  }
  rig_.local_control_status = {RuntimeStatusKind::Running, std::nullopt, "http://127.0.0.1:4567", std::nullopt};
  // A running service without a docs URL is refused the same way.
  EXPECT_EQ(call("open_local_control_docs"), refused("接口文档地址不可用。"));
  EXPECT_TRUE(opened().empty());
  // Both the numeric loopback address and localhost are accepted and opened in order.
  for (const char* url : {"http://127.0.0.1:4567/api-docs", "http://localhost:4567/api-docs"}) {
    rig_.local_control_status = {RuntimeStatusKind::Running, std::nullopt, "http://127.0.0.1:4567", std::string(url)};
    EXPECT_EQ(call("open_local_control_docs"), ok(nullptr));
  }
  EXPECT_EQ(opened(),
            (std::vector<std::string>{"open http://127.0.0.1:4567/api-docs", "open http://localhost:4567/api-docs"}));
}

}  // namespace
}  // namespace vantrel::app::commands
