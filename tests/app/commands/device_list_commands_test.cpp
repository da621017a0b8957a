/*
 * Tests the device-list editing commands: add, rename, set Wi-Fi port, delete, sort mode and
 * direction, and reorder. They run against a CommandRig whose configuration is also written to its
 * file in SetUp. The checks cover what each edit answers and what lands in both the shared copy
 * and the file. They also cover the revision counter, device-status events, desktop calls and the
 * [device] log lines. Refused edits and failed saves must leave both copies as they were and log
 * no device line. The later tests dispatch commands with AnswerLog sinks and use promises or
 * latches to hold a session stop or serial work. They check that a delete's stop blocks no other
 * call, that edits stay in order and that an exit save omits a delete still under way.
 */
#include "app/commands/device_list_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <latch>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/config_json.hpp"
#include "config/device_list.hpp"
#include "config/exit_save.hpp"
#include "session/session_stop.hpp"
#include "support/command_rig.hpp"
#include "support/fake_session.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::app::commands {
namespace {

using nlohmann::json;
using testing::CommandRig;
using testing::ok;
using testing::user_error;

// The alias is always "phone " plus the id. A "wifi" kind takes the address as ip with the given
// port; any other kind takes it as serial and leaves port unset.
config::Device device_of(std::string id, std::string kind, std::string serial_or_ip, std::uint16_t port = 0) {
  config::Device device;
  device.id = std::move(id);
  device.alias = "phone " + device.id;
  device.kind = std::move(kind);
  if (device.kind == "wifi") {
    device.ip = std::move(serial_or_ip);
    device.port = port;
  } else {
    device.serial = std::move(serial_or_ip);
  }
  return device;
}

// A rig whose configuration holds two USB devices and a Wi-Fi device, written to its file, at revision 5.
class DeviceListCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // dev-2 gets an override entry so the delete test can see it removed. Revision 5 means a
    // single saved change is expected to answer 6.
    rig_.config.with([](config::AppConfig& held) {
      held.devices = {device_of("dev-1", "usb", "A1"), device_of("dev-2", "usb", "B2"),
                      device_of("dev-3", "wifi", "192.168.1.20", 5555)};
      held.deviceList.manualOrder = {"dev-1", "dev-2", "dev-3"};
      held.deviceList.revision = 5;
      held.overrides["dev-2"] = config::OverrideEntry{true, json::object()};
    });
    // The file must equal the shared copy at the start, since expect_unchanged compares both with
    // one snapshot.
    ASSERT_TRUE(config::write_config_file(rig_.config_path(), rig_.config.copy()));
  }

  testing::CommandAnswer call(const std::string& name, json args) {
    // The edits run on the blocking pool; the rig waits for their answer.
    return rig_.call(name, std::move(args));
  }
  // Reads the revision from the shared copy, not from the file.
  std::uint64_t revision() { return rig_.config.copy().deviceList.revision; }
  std::size_t status_events() { return rig_.events.events_named("device-status").size(); }
  // The answer of a refused edit leaves the shared copy and the file as they were.
  void expect_unchanged(const config::AppConfig& before) {
    EXPECT_EQ(rig_.config.copy(), before);
    EXPECT_EQ(rig_.saved_config(), before);
  }

  CommandRig rig_;
};

TEST_F(DeviceListCommands, AddDeviceStoresTheDeviceAndAnswersTheSavedConfiguration) {
  testing::LogCapture log;
  // The device arrives with an empty id, a padded alias, port 0 and a connectionId. The checks
  // below show that the id is assigned, the alias trimmed and the port filled in as 5555. The
  // answered connectionId is built from ip and port, not taken from the input.
  const auto answer = call("add_device", {{"device",
                                           {{"id", ""},
                                            {"alias", " tablet "},
                                            {"kind", "wifi"},
                                            {"serial", ""},
                                            {"ip", "10.0.0.9"},
                                            {"port", 0},
                                            {"connectionId", "ignored"}}}});
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  const auto saved = rig_.config.copy();
  EXPECT_EQ(answer.value, config::respond_app_config(saved));
  EXPECT_EQ(rig_.saved_config(), saved);
  ASSERT_EQ(saved.devices.size(), 4u);
  const auto& added = saved.devices.back();
  EXPECT_EQ(added.port, 5555);
  EXPECT_EQ(added.alias, "tablet");
  EXPECT_EQ(answer.value["devices"][3]["connectionId"], "10.0.0.9:5555");
  // A new device is appended to the end of the manual order.
  EXPECT_EQ(saved.deviceList.manualOrder.back(), added.id);
  EXPECT_EQ(revision(), 6u);
  // Adding raises the revision by one and sends exactly one device-status event.
  EXPECT_EQ(status_events(), 1u);
  EXPECT_NE(log.text().find("[INFO] [device] 新增设备「tablet」（连接标识 10.0.0.9:5555，id " + added.id + "）"),
            std::string::npos);
}

TEST_F(DeviceListCommands, AddDeviceRefusals) {
  const auto before = rig_.config.copy();
  // The cases are a blank ip for a wifi device, a serial already used by dev-1, an unknown kind,
  // and a non-empty id that matches no device. Each is refused as device.invalid with its own
  // detail text.
  const std::vector<std::pair<json, testing::CommandAnswer>> cases = {
      {{{"id", ""}, {"alias", "x"}, {"kind", "wifi"}, {"serial", ""}, {"ip", " "}, {"port", 5555}},
       user_error("device.invalid", "无线设备需要填写 IP 地址")},
      {{{"id", ""}, {"alias", "x"}, {"kind", "usb"}, {"serial", "A1"}, {"ip", ""}, {"port", 0}},
       user_error("device.invalid", "连接标识 A1 已被其他设备使用")},
      {{{"id", ""}, {"alias", "x"}, {"kind", "bluetooth"}, {"serial", "Z"}, {"ip", ""}, {"port", 0}},
       user_error("device.invalid", "设备类型不合法：bluetooth")},
      {{{"id", "dev-9"}, {"alias", "x"}, {"kind", "usb"}, {"serial", "Z"}, {"ip", ""}, {"port", 0}},
       user_error("device.invalid", "设备不存在")},
  };
  for (const auto& [device, expected] : cases)
    EXPECT_EQ(call("add_device", {{"device", device}}), expected) << device.dump();
  // Refused adds touch neither the shared copy nor the file, and send no status event.
  expect_unchanged(before);
  EXPECT_EQ(status_events(), 0u);
}

TEST_F(DeviceListCommands, AddDeviceWithAnExistingIdReplacesItAndStillLogsAnAddition) {
  testing::LogCapture log;
  const auto answer =
      call("add_device",
           {{"device",
             {{"id", "dev-2"}, {"alias", "renamed"}, {"kind", "usb"}, {"serial", "B2"}, {"ip", ""}, {"port", 0}}}});
  ASSERT_TRUE(answer.ok);
  // The existing id is replaced in place at index 1, so the count stays at three.
  EXPECT_EQ(rig_.config.copy().devices[1].alias, "renamed");
  EXPECT_EQ(rig_.config.copy().devices.size(), 3u);
  EXPECT_NE(log.text().find("新增设备「renamed」（连接标识 B2，id dev-2）"), std::string::npos);
}

TEST_F(DeviceListCommands, RenameDevice) {
  const auto before = rig_.config.copy();
  // A whitespace-only alias is refused. Ids are matched case-sensitively, so DEV-1 is not found.
  EXPECT_EQ(call("rename_device", {{"id", "dev-1"}, {"alias", " \t"}}),
            user_error("device.invalid", "设备名称不能为空"));
  EXPECT_EQ(call("rename_device", {{"id", "DEV-1"}, {"alias", "x"}}), user_error("device.notFound"));
  expect_unchanged(before);

  testing::LogCapture log;
  // The alias is trimmed to "Pixel". A rename raises the revision but, unlike add, set_wifi_port
  // and delete, sends no status event.
  const auto answer = call("rename_device", {{"id", "dev-1"}, {"alias", "  Pixel  "}});
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value["devices"][0]["alias"], "Pixel");
  EXPECT_EQ(rig_.saved_config().devices[0].alias, "Pixel");
  EXPECT_EQ(revision(), 6u);
  EXPECT_EQ(status_events(), 0u);
  EXPECT_NE(log.text().find("[INFO] [device] 修改设备「Pixel」（连接标识 A1，id dev-1）"), std::string::npos);
}

TEST_F(DeviceListCommands, SetWifiPortPassesTheChecksRefusalOnAndRefreshesAfterASave) {
  const auto before = rig_.config.copy();
  // Port 0 fails the device checks and a USB device is refused as not wireless. Neither refusal
  // reaches the desktop refresh.
  EXPECT_EQ(call("set_wifi_port", {{"id", "dev-3"}, {"port", 0}}),
            user_error("device.invalid", "无线设备的端口不合法"));
  EXPECT_EQ(call("set_wifi_port", {{"id", "dev-1"}, {"port", 5556}}), user_error("wireless.notWireless"));
  expect_unchanged(before);
  EXPECT_TRUE(rig_.desktop_calls().empty());

  testing::LogCapture log;
  const auto answer = call("set_wifi_port", {{"id", "dev-3"}, {"port", 40123}});
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value["devices"][2]["connectionId"], "192.168.1.20:40123");
  EXPECT_EQ(rig_.saved_config().devices[2].port, 40123);
  EXPECT_EQ(revision(), 6u);
  // Only after a successful save are the transports refreshed once and one status event sent.
  EXPECT_EQ(rig_.desktop_calls(), std::vector<std::string>{"refresh transports"});
  EXPECT_EQ(status_events(), 1u);
  EXPECT_NE(log.text().find("修改端口设备「phone dev-3」（连接标识 192.168.1.20:40123，id dev-3）"), std::string::npos);

  // The same port again is written, and the revision stays.
  EXPECT_TRUE(call("set_wifi_port", {{"id", "dev-3"}, {"port", 40123}}).ok);
  EXPECT_EQ(revision(), 6u);
}

TEST_F(DeviceListCommands, DeleteDeviceEndsItsSessionsFirstAndRemovesEveryTrace) {
  testing::LogCapture log;
  // Deleting dev-2 removes it from devices, overrides and manualOrder, and asks the desktop once
  // to end its sessions.
  const auto answer = call("delete_device", {{"id", "dev-2"}});
  ASSERT_TRUE(answer.ok);
  const auto saved = rig_.saved_config();
  EXPECT_EQ(saved, rig_.config.copy());
  EXPECT_EQ(saved.devices.size(), 2u);
  EXPECT_FALSE(saved.overrides.contains("dev-2"));
  EXPECT_EQ(saved.deviceList.manualOrder, (std::vector<std::string>{"dev-1", "dev-3"}));
  EXPECT_EQ(revision(), 6u);
  EXPECT_EQ(rig_.desktop_calls(), std::vector<std::string>{"end sessions dev-2"});
  EXPECT_EQ(status_events(), 1u);
  EXPECT_NE(log.text().find("[INFO] [device] 删除设备「phone dev-2」（连接标识 B2，id dev-2）"), std::string::npos);
}

TEST_F(DeviceListCommands, DeleteDeviceKeepsTheDeviceWhenASessionCannotBeStopped) {
  const auto before = rig_.config.copy();
  // When the sessions cannot be stopped, the delete answers session.stopFailed with the failure
  // text and keeps the device.
  rig_.session_stop_failure = "结束会话失败：进程 4321 未退出";
  EXPECT_EQ(call("delete_device", {{"id", "dev-2"}}),
            user_error("session.stopFailed", "结束会话失败：进程 4321 未退出"));
  expect_unchanged(before);
  rig_.session_stop_failure.reset();
  // An unknown id still produces an end-sessions desktop call before the delete answers
  // device.notFound.
  EXPECT_EQ(call("delete_device", {{"id", "dev-9"}}), user_error("device.notFound"));
  expect_unchanged(before);
  EXPECT_EQ(rig_.desktop_calls(), std::vector<std::string>{"end sessions dev-9"});
}

TEST_F(DeviceListCommands, SortModeAndDirection) {
  const auto before = rig_.config.copy();
  // Mode and direction names are case-sensitive. Manual sorting takes no direction, so even a
  // valid "asc" is refused for it.
  EXPECT_EQ(call("set_device_sort_mode", {{"mode", "Name"}}), user_error("device.invalid", "排序方式不合法：Name"));
  EXPECT_EQ(call("set_device_sort_direction", {{"mode", "manual"}, {"direction", "asc"}}),
            user_error("device.invalid", "手动排序没有升降序"));
  EXPECT_EQ(call("set_device_sort_direction", {{"mode", "manual"}, {"direction", "up"}}),
            user_error("device.invalid", "排序方向不合法：up"));
  EXPECT_EQ(call("set_device_sort_direction", {{"mode", "name"}, {"direction", "ASC"}}),
            user_error("device.invalid", "排序方向不合法：ASC"));
  expect_unchanged(before);

  // The same mode again is written, with the revision unchanged.
  std::filesystem::remove(rig_.config_path());
  auto answer = call("set_device_sort_mode", {{"mode", "manual"}});
  ASSERT_TRUE(answer.ok);
  EXPECT_TRUE(std::filesystem::exists(rig_.config_path()));
  EXPECT_EQ(revision(), 5u);
  // Sort edits answer the device-list snapshot rather than the full configuration response.
  EXPECT_EQ(answer.value, device_list_snapshot(rig_.config.copy()));
  EXPECT_EQ(answer.value["devices"][2]["connectionId"], "192.168.1.20:5555");

  // A real mode change raises the revision from 5 to 6.
  answer = call("set_device_sort_mode", {{"mode", "lastConnected"}});
  EXPECT_EQ(answer.value["deviceList"]["sortMode"], "lastConnected");
  EXPECT_EQ(answer.value["deviceList"]["revision"], 6);

  // Setting the status direction changes only that entry of directions and leaves sortMode alone.
  // The revision goes to 7, and no sort edit sends a status event.
  answer = call("set_device_sort_direction", {{"mode", "status"}, {"direction", "desc"}});
  EXPECT_EQ(answer.value["deviceList"]["directions"],
            testing::ordered(R"({"status":"desc","name":"asc","lastConnected":"desc"})"));
  EXPECT_EQ(answer.value["deviceList"]["sortMode"], "lastConnected");
  EXPECT_EQ(rig_.saved_config().deviceList.revision, 7u);
  EXPECT_EQ(status_events(), 0u);
}

TEST_F(DeviceListCommands, ReorderDevices) {
  // Starting in status mode lets the successful reorder show that it switches sortMode to manual.
  rig_.config.with([](config::AppConfig& held) { held.deviceList.sortMode = "status"; });
  const auto before = rig_.config.copy();
  // The refused lists are too few ids, a duplicate, an unknown id and one id too many. The list
  // must hold exactly the current ids, each once.
  for (const json& ids : {json{"dev-1", "dev-2"}, json{"dev-1", "dev-2", "dev-2"}, json{"dev-1", "dev-2", "dev-9"},
                          json{"dev-1", "dev-2", "dev-3", "dev-4"}}) {
    EXPECT_EQ(call("reorder_devices", {{"orderedIds", ids}}), user_error("device.invalid", "设备列表已变化，请重试"))
        << ids.dump();
  }
  EXPECT_EQ(rig_.config.copy(), before);
  const auto answer = call("reorder_devices", {{"orderedIds", {"dev-3", "dev-1", "dev-2"}}});
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value["deviceList"]["manualOrder"], json({"dev-3", "dev-1", "dev-2"}));
  EXPECT_EQ(answer.value["deviceList"]["sortMode"], "manual");
  EXPECT_EQ(rig_.saved_config().deviceList.manualOrder, (std::vector<std::string>{"dev-3", "dev-1", "dev-2"}));
}

// The device lines tell what was saved: a change that could not be written leaves none.
TEST_F(DeviceListCommands, AFailedSaveLeavesNoLineThatTheDeviceWasAddedChangedOrDeleted) {
  // A non-empty directory where the file should be makes every write fail.
  std::filesystem::remove(rig_.config_path());
  std::filesystem::create_directories(rig_.config_path() / "in the way");
  const testing::LogCapture log;
  const json added = json::parse(R"({"id":"","alias":"new","kind":"usb","serial":"Q","ip":"","port":0})");
  const std::vector<std::pair<std::string, json>> edits = {
      {"add_device", {{"device", added}}},
      {"rename_device", {{"id", "dev-1"}, {"alias", "renamed"}}},
      {"set_wifi_port", {{"id", "dev-3"}, {"port", 40000}}},
      {"delete_device", {{"id", "dev-2"}}},
  };
  for (const auto& [name, args] : edits) {
    const auto answer = call(name, args);
    EXPECT_FALSE(answer.ok) << name;
    EXPECT_EQ(answer.value["code"], "config.saveFailed") << name;
  }
  // A failed save must leave no [device] line at all.
  for (const std::string& line : log.lines()) {
    EXPECT_EQ(line.find("[device]"), std::string::npos) << line;
  }
  // Each of the four failed edits logs one config write error.
  EXPECT_EQ(std::ranges::count_if(log.lines(), [](const std::string& line) {
              return line.find("[ERROR] [config] 写入配置失败：") != std::string::npos;
            }),
            4);
}

// delete_device waits for the device's sessions to end; one that ignores the polite stop costs a grace
// and a kill, and the page's other calls are answered meanwhile. The stop begins only once the page's read
// is answered, so that a test thread that runs late cannot see the grace over before it reads.
TEST_F(DeviceListCommands, ThePagesCallsAreAnsweredWhileDeleteDeviceWaitsForAStubbornSession) {
  testing::TempDir dir;
  testing::FakeSessionOptions options;
  options.device_id = "dev-2";
  // The fake prints ready, never exits on its own, and traps the polite stop.
  options.behaviour = {{"stdout", {"ready"}}, {"stayMs", -1}, {"onTerm", "trap"}};
  const session::SessionRecord stubborn = testing::start_fake_session(dir.path(), options);
  session::add_session(rig_.sessions, stubborn);
  std::promise<void> read_answered;
  std::shared_future<void> may_stop = read_answered.get_future().share();
  // Bounded, so that a read the delete holds up fails the test instead of hanging it with the fake
  // session still running.
  auto read_never_came = std::make_shared<std::atomic<bool>>(false);
  // The stop waits until the read is answered, for at most 60 s. A timeout only sets the flag, so
  // the sessions are still stopped and the fake does not outlive the test.
  rig_.services.devices.end_device_sessions =
      [this, may_stop, read_never_came](std::string_view id) -> std::expected<session::SessionStartLocks::Retirement, std::string> {
    if (may_stop.wait_for(std::chrono::seconds(60)) != std::future_status::ready) *read_never_came = true;
    auto stopped = session::stop_device_sessions(rig_.sessions, id);
    if (!stopped) return std::unexpected(stopped.error());
    return session::SessionStartLocks::Retirement{};
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Poll for up to 10 s until the fake prints ready, so the stop meets a running session.
  while (std::ranges::count(stubborn.log->lines(), "ready") == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(std::ranges::count(stubborn.log->lines(), "ready"), 1) << "the fake session did not start";

  testing::AnswerLog deleted;
  // dispatch returns with the delete unanswered, since its stop waits on may_stop.
  rig_.registry.dispatch(
      shell::CommandCall{"delete_device", json{{"id", "dev-2"}}, shell::Responder("delete_device", deleted.sink())});
  EXPECT_TRUE(deleted.answers().empty()) << "delete_device was answered before its dispatch returned";
  // call_inline answers the read on this thread while the delete's stop is still blocked.
  const auto read = rig_.call_inline("get_device_status");
  // Sample the delete's state before releasing the stop, so a stop finishing quickly cannot spoil
  // the check.
  const bool delete_still_waiting = deleted.answers().empty();
  read_answered.set_value();
  EXPECT_FALSE(*read_never_came) << "the read waited for the delete's session stop";
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->ok);
  EXPECT_TRUE(delete_still_waiting) << "the delete was answered before its session stop";

  ASSERT_TRUE(deleted.wait_for(1, std::chrono::seconds(30)));
  EXPECT_TRUE(deleted.answers().front().ok) << deleted.answers().front().value.dump();
  EXPECT_EQ(stubborn.child->poll_exit().value_or(std::nullopt), 1);
  EXPECT_EQ(rig_.config.copy().devices.size(), 2u);
}

// A delete whose session stop is held (a session that ignores the polite stop) waits beside the queue of
// the configuration edits: a rename sent after it is written and answered while the stop still waits,
// and the delete's own edit follows once the stop is over.
TEST_F(DeviceListCommands, AnEditSentAfterADeleteIsNotHeldUpByItsSessionStop) {
  std::promise<void> stopping;
  std::promise<void> stopped;
  std::shared_future<void> stop_over = stopped.get_future().share();
  // The stop reports that it has begun, then blocks until stopped is set.
  rig_.services.devices.end_device_sessions =
      [&, stop_over](std::string_view) -> std::expected<session::SessionStartLocks::Retirement, std::string> {
    stopping.set_value();
    stop_over.wait();
    return session::SessionStartLocks::Retirement{};
  };
  testing::AnswerLog deleted;
  rig_.registry.dispatch(
      shell::CommandCall{"delete_device", json{{"id", "dev-2"}}, shell::Responder("delete_device", deleted.sink())});
  // Make sure the delete is inside its stop before the rename is sent.
  ASSERT_EQ(stopping.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

  const auto renamed = call("rename_device", {{"id", "dev-1"}, {"alias", "renamed"}});
  // Sampled before releasing the stop, so this shows that the rename was answered while the stop
  // was held.
  const bool delete_still_waiting = deleted.answers().empty();
  stopped.set_value();
  EXPECT_TRUE(renamed.ok) << renamed.value.dump();
  EXPECT_TRUE(delete_still_waiting) << "the rename waited for the delete's session stop";

  ASSERT_TRUE(deleted.wait_for(1, std::chrono::seconds(30)));
  EXPECT_TRUE(deleted.answers().front().ok) << deleted.answers().front().value.dump();
  const auto saved = rig_.saved_config();
  ASSERT_EQ(saved.devices.size(), 2u);
  EXPECT_EQ(saved.devices[0].alias, "renamed");
  EXPECT_EQ(saved.deviceList.manualOrder, (std::vector<std::string>{"dev-1", "dev-3"}));
  // The rename took revision 6, and the delete's edit took 7 afterwards.
  EXPECT_EQ(revision(), 7u);
}

// However far a delete got when the exit began, its device is not in the exit's save: its session stop
// still running, or its edit waiting behind other ordered work past the exit's limit. The command's own
// answer, when it comes later, is the configuration without the device, and the device is logged as
// deleted once.
TEST_F(DeviceListCommands, ADeleteUnderWayWhenTheExitBeginsIsInTheExitsSave) {
  // Run twice. With stop_held, dev-2's delete is blocked in its session stop. Otherwise, dev-3's
  // stop returns at once and its edit waits behind a held serial task.
  for (const bool stop_held : {true, false}) {
    SCOPED_TRACE(stop_held ? "its session stop held" : "its edit queued behind held work");
    const std::string id = stop_held ? "dev-2" : "dev-3";
    std::promise<void> stopping;
    std::promise<void> stop_may_end;
    std::shared_future<void> stop_over = stop_may_end.get_future().share();
    rig_.services.devices.end_device_sessions =
        [&, stop_held, stop_over](std::string_view) -> std::expected<session::SessionStartLocks::Retirement, std::string> {
      stopping.set_value();
      if (stop_held) stop_over.wait();
      return session::SessionStartLocks::Retirement{};
    };
    std::latch began(1);
    std::latch release(1);
    if (!stop_held) {
      // A slow write ahead of the delete's edit.
      rig_.runtime.post_serial([&] {
        began.count_down();
        release.wait();
      });
      began.wait();
    }
    const testing::LogCapture log;
    testing::AnswerLog deleted;
    rig_.registry.dispatch(
        shell::CommandCall{"delete_device", json{{"id", id}}, shell::Responder("delete_device", deleted.sink())});
    ASSERT_EQ(stopping.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

    // The exit save gets 60 s when the stop is held and 50 ms when the edit is queued. In the
    // second case the limit passes with the edit still waiting. In both cases the saved file must
    // lack the device.
    config::save_config_at_exit(rig_.runtime, rig_.config_writer, rig_.pending_deletes,
                                stop_held ? std::chrono::milliseconds(60'000) : std::chrono::milliseconds(50));
    const auto saved = rig_.saved_config();
    EXPECT_EQ(config::find_device(saved.devices, id), nullptr) << "the device is back in config.json";
    EXPECT_EQ(saved.overrides.count(id), 0u);
    EXPECT_EQ(std::ranges::count(saved.deviceList.manualOrder, id), 0);

    // Both holds are released after the exit save, so the delete finishes late. Its answer and the
    // file still exclude the device, and exactly one delete line is logged.
    stop_may_end.set_value();
    release.count_down();
    ASSERT_TRUE(deleted.wait_for(1, std::chrono::seconds(30)));
    const auto answer = deleted.answers().front();
    ASSERT_TRUE(answer.ok) << answer.value.dump();
    for (const auto& device : answer.value["devices"]) EXPECT_NE(device["id"], id);
    EXPECT_EQ(config::find_device(rig_.saved_config().devices, id), nullptr);
    EXPECT_EQ(std::ranges::count_if(log.lines(), [&](const std::string& line) {
                return line.find("[device] 删除") != std::string::npos && line.find(id) != std::string::npos;
              }),
              1)
        << log.text();
  }
}

TEST_F(DeviceListCommands, TheRevisionStaysAtItsLargestValue) {
  // At the largest revision a rename still succeeds, and the revision stays there rather than
  // wrapping to 0.
  rig_.config.with(
      [](config::AppConfig& held) { held.deviceList.revision = std::numeric_limits<std::uint64_t>::max(); });
  EXPECT_TRUE(call("rename_device", {{"id", "dev-1"}, {"alias", "new"}}).ok);
  EXPECT_EQ(revision(), std::numeric_limits<std::uint64_t>::max());
}

TEST_F(DeviceListCommands, AnUnwritableFileIsASaveFailureThatChangesNothing) {
  const auto before = rig_.config.copy();
  std::filesystem::remove(rig_.config_path());
  std::filesystem::create_directories(rig_.config_path() / "in the way");
  const auto answer = call("rename_device", {{"id", "dev-1"}, {"alias", "new"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value["code"], "config.saveFailed");
  EXPECT_TRUE(answer.value["detail"].is_string());
  EXPECT_EQ(rig_.config.copy(), before);

  // When the app data directory cannot be found, sort edits and adds alike fail as
  // config.saveFailed, with its error text as the detail.
  rig_.location.app_data_dir = std::unexpected(std::string("unknown path"));
  EXPECT_EQ(call("set_device_sort_mode", {{"mode", "name"}}), user_error("config.saveFailed", "unknown path"));
  EXPECT_EQ(call("add_device",
                 {{"device", json::parse(R"({"id":"","alias":"a","kind":"usb","serial":"Q","ip":"","port":0})")}}),
            user_error("config.saveFailed", "unknown path"));
  EXPECT_EQ(rig_.config.copy(), before);
  EXPECT_EQ(status_events(), 0u);
}

// Two edits in a row: each answers what it wrote, the second one revision above the first.
TEST_F(DeviceListCommands, EditsInQuickSuccessionRaiseTheRevisionOnceEach) {
  const auto first = call("rename_device", {{"id", "dev-1"}, {"alias", "one"}});
  const auto second = call("rename_device", {{"id", "dev-2"}, {"alias", "two"}});
  // Each answer carries the revision it wrote: 6 then 7 from the starting 5.
  EXPECT_EQ(first.value["deviceList"]["revision"], 6);
  EXPECT_EQ(second.value["deviceList"]["revision"], 7);
  // The second answer already includes the first rename.
  EXPECT_EQ(second.value["devices"][0]["alias"], "one");
}

// Two reorders sent back to back, the first held as it locates the file: the second waits its turn, so
// the file and the shared record end with the order sent last.
TEST_F(DeviceListCommands, ReordersSentBackToBackAreStoredInTheirOrder) {
  // The first config writer is held, so the second reorder is dispatched while the first is still
  // pending.
  rig_.hold_first_config_writer();
  testing::AnswerLog answers;
  for (const json& ids : {json{"dev-3", "dev-1", "dev-2"}, json{"dev-2", "dev-3", "dev-1"}}) {
    rig_.registry.dispatch(shell::CommandCall{"reorder_devices", json{{"orderedIds", ids}},
                                              shell::Responder("reorder_devices", answers.sink())});
  }
  ASSERT_TRUE(answers.wait_for(2, std::chrono::seconds(30)));
  const auto replies = answers.answers();
  ASSERT_TRUE(replies[0].ok && replies[1].ok) << replies[0].value.dump() << replies[1].value.dump();
  EXPECT_EQ(replies[0].value["deviceList"]["manualOrder"], json({"dev-3", "dev-1", "dev-2"}));
  EXPECT_EQ(replies[1].value["deviceList"]["manualOrder"], json({"dev-2", "dev-3", "dev-1"}));
  const std::vector<std::string> last{"dev-2", "dev-3", "dev-1"};
  EXPECT_EQ(rig_.saved_config().deviceList.manualOrder, last);
  EXPECT_EQ(rig_.config.copy().deviceList.manualOrder, last);
  // Both reorders change the order, so each raises the revision: 5 to 6, then 7.
  EXPECT_EQ(rig_.saved_config().deviceList.revision, 7u);
}

}  // namespace
}  // namespace vantrel::app::commands
