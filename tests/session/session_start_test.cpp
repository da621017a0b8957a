#include "session/session_start.hpp"

#include <fstream>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <signal.h>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/config_file.hpp"
#include "config/logger.hpp"
#include "session/device_retirement.hpp"
#include "session/session_stop.hpp"
#include "support/child_remains.hpp"
#include "support/eventually.hpp"
#include "support/log_capture.hpp"
#include "support/log_lines.hpp"
#include "support/session_start_rig.hpp"

namespace vantrel::session {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using ::testing::HasSubstr;
using testing::FakeAdbServer;
using testing::FakeAdbStep;

config::Device usb(std::string id, std::string serial) {
  return config::Device{std::move(id), "Pixel " + serial, "usb", std::move(serial), "", 0, std::nullopt};
}

config::Device wifi(std::string id, std::string ip, std::uint16_t port) {
  return config::Device{std::move(id), "Tablet", "wifi", "", std::move(ip), port, std::nullopt};
}

class SessionStartTest : public ::testing::Test {
 protected:
  SessionStartTest() { testing::process_log_dir(); }

  std::expected<SessionStart, config::UserError> start(const config::Device& device,
                                                       const std::vector<std::string>& args = {},
                                                       bool allow_second = false) {
    return start_session(rig_.context(), device, args, allow_second);
  }
  std::vector<json> scrcpy_runs() { return testing::read_fake_runs(rig_.scrcpy_runs()); }

  testing::SessionStartRig rig_;
};

TEST_F(SessionStartTest, StartsScrcpyWithTheExactArgumentsEnvironmentAndCommandText) {
  rig_.work_area.set_work_area(state::MonitorArea{15, 16, 1920, 1080});
  rig_.set_devices({usb("dev-1", "R58M")});
  rig_.set_online({"R58M"});
  rig_.answer_devices({"R58M\tdevice\n"});

  auto started = start(usb("dev-1", "R58M"), {"--max-size=1024", "--no-audio"});
  ASSERT_TRUE(started.has_value()) << started.error().code;
  EXPECT_FALSE(started->warning.has_value());
  EXPECT_FALSE(started->slotReused);

  auto runs = testing::wait_for_fake_runs(rig_.scrcpy_runs(), 1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["argv"],
            json({"-s", "R58M", "--max-size=1024", "--no-audio", "--window-x=24", "--window-y=55"}));
  EXPECT_EQ(runs[0]["cwd"], rig_.runtime_dir().string());
  EXPECT_EQ(runs[0]["stdin"], "null");
  const json& env = runs[0]["env"];
  EXPECT_EQ(env["ADB"], (rig_.runtime_dir() / "adb").string());
  EXPECT_EQ(env["PATH"], rig_.runtime_dir().string() + ":/usr/local/bin:/usr/bin");
  // The program's environment as resolved at its start, so the user's adb server reaches scrcpy.
  EXPECT_EQ(env["ANDROID_ADB_SERVER_PORT"], std::to_string(rig_.adb_server.port()));

  auto infos = snapshot_session_infos(rig_.sessions);
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].command, "scrcpy -s R58M --max-size=1024 --no-audio --window-x=24 --window-y=55");
  EXPECT_EQ(infos[0].id, started->sessionId);
  EXPECT_EQ(infos[0].id, fmt::format("dev-1#{}@{}", infos[0].pid, infos[0].startedAt));
  EXPECT_TRUE(infos[0].arranged);
  EXPECT_EQ(infos[0].slot, 0u);
  const auto log = session_log_text(rig_.sessions, infos[0].id).value();
  EXPECT_THAT(log, HasSubstr(fmt::format("[会话启动] pid={} 命令：{}", infos[0].pid, infos[0].command)));

  // The start time is saved and the statuses go out.
  const auto saved = config::read_config_file(rig_.config_path()).value();
  EXPECT_EQ(saved.devices[0].lastSessionStartedAt, infos[0].startedAt);
  EXPECT_EQ(rig_.config.copy().devices[0].lastSessionStartedAt, infos[0].startedAt);
  EXPECT_FALSE(rig_.events.events_named("device-status").empty());
}

TEST_F(SessionStartTest, ArgumentsReachScrcpyUnchangedAsSeparateElementsAndANulIsRefused) {
  rig_.set_devices({usb("dev-1", "R58M")});
  rig_.set_online({"R58M"});
  rig_.answer_devices({"R58M\tdevice\n"});
  const std::vector<std::string> args = {"--window-title=a b; $(rm -rf ~) \"x\"", "--max-size 1024", "--window-x=5"};
  ASSERT_TRUE(start(usb("dev-1", "R58M"), args).has_value());
  auto runs = testing::wait_for_fake_runs(rig_.scrcpy_runs(), 1);
  EXPECT_EQ(runs[0]["argv"], json({"-s", "R58M", args[0], args[1], args[2]}));
  const auto infos = snapshot_session_infos(rig_.sessions);
  EXPECT_FALSE(infos[0].arranged);
  EXPECT_EQ(infos[0].arrangeSkip, ArrangeSkip::User);
  EXPECT_THAT(session_log_text(rig_.sessions, infos[0].id).value(),
              HasSubstr("[窗口排列] 该设备已指定 --window-x / --window-y，未参与自动排列"));

  rig_.set_devices({usb("dev-2", "R58N")});
  rig_.set_online({"R58N"});
  auto refused = start(usb("dev-2", "R58N"), {"--no-audio", std::string("--x\0y", 5)});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "session.startFailed");
  EXPECT_THAT(refused.error().detail.value_or(""), HasSubstr("NUL"));
  // Named by its place on scrcpy's command line: "-s", "R58N", "--no-audio", then this one.
  EXPECT_EQ(refused.error().detail, "启动 scrcpy 失败：Invalid argument (argument 4 contains a NUL byte)");
  EXPECT_EQ(scrcpy_runs().size(), 1u);
}

TEST_F(SessionStartTest, ChecksRunInTheirOrderAndSpawnNothingOnFailure) {
  // Runtime incomplete.
  std::filesystem::remove(rig_.runtime_dir() / "adb");
  auto missing = start(usb("dev-1", "R58M"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), config::user_error_with_detail(
                                 config::make_user_error("session.environmentNotReady"), "adb"));
  rig_.set_adb(json::object(), {});

  rig_.set_devices({usb("dev-1", "R58M"), usb("dev-2", ""), usb("dev-3", "OFF1")});
  rig_.set_online({"R58M"});
  EXPECT_EQ(start(usb("dev-2", "")).error().code, "session.connectionUnknown");
  EXPECT_EQ(start(usb("dev-9", "GONE")).error().code, "session.deviceNotFound");
  EXPECT_EQ(start(usb("dev-3", "OFF1")).error().code, "session.deviceOffline");
  EXPECT_TRUE(scrcpy_runs().empty());

  // A running session answers "already running" before the status is looked at.
  rig_.answer_devices({"R58M\tdevice\n"});
  ASSERT_TRUE(start(usb("dev-1", "R58M")).has_value());
  rig_.set_online({});
  EXPECT_EQ(start(usb("dev-1", "R58M")).error().code, "session.alreadyRunning");
  EXPECT_EQ(testing::wait_for_fake_runs(rig_.scrcpy_runs(), 1).size(), 1u);

  // A second window of a connected device takes the running session's connection id.
  auto second = start(usb("dev-1", "R58M-changed"), {}, true);
  ASSERT_TRUE(second.has_value());
  auto runs = testing::wait_for_fake_runs(rig_.scrcpy_runs(), 2);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1]["argv"][1], "R58M");

  // A scrcpy that is no regular file counts as missing.
  std::filesystem::remove(rig_.runtime_dir() / "scrcpy");
  std::filesystem::create_directories(rig_.runtime_dir() / "scrcpy");
  rig_.set_online({"R58M", "X1"});
  rig_.set_devices({usb("dev-5", "X1")});
  auto failed = start(usb("dev-5", "X1"));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code, "session.environmentNotReady");
}

TEST_F(SessionStartTest, AScrcpyThatCannotStartGivesTheSystemsTextAndNoRecord) {
  rig_.set_devices({usb("dev-1", "R58M")});
  rig_.set_online({"R58M"});
  rig_.answer_devices({"R58M\tdevice\n"});
  // A regular file that is not executable.
  std::filesystem::remove(rig_.runtime_dir() / "scrcpy");
  { std::ofstream(rig_.runtime_dir() / "scrcpy") << "not a program"; }
  auto failed = start(usb("dev-1", "R58M"));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code, "session.startFailed");
  EXPECT_EQ(failed.error().detail, "启动 scrcpy 失败：Permission denied");
  EXPECT_TRUE(sessions_snapshot(rig_.sessions).empty());
}

TEST_F(SessionStartTest, IdleDeviceGoesOnWhenTheFreshListingFailsOrLacksAUsbSerial) {
  rig_.set_devices({usb("dev-1", "R58M")});
  rig_.set_online({"R58M"});
  // No script for "host:devices": the fake server refuses it, as a failing listing.
  ASSERT_TRUE(start(usb("dev-1", "R58M")).has_value());
  EXPECT_THAT(testing::logged_lines(testing::process_log_dir()), ::testing::Contains(HasSubstr("连接前复核「Pixel R58M」失败：")));
}

TEST_F(SessionStartTest, TwoConcurrentStartsOfOneDeviceSpawnOneProcess) {
  rig_.set_devices({usb("dev-1", "R58M")});
  rig_.set_online({"R58M"});
  rig_.answer_devices({"R58M\tdevice\n"});
  std::promise<void> go;
  std::shared_future<void> ready = go.get_future().share();
  auto one = std::async(std::launch::async, [&] { ready.wait(); return start(usb("dev-1", "R58M")); });
  auto two = std::async(std::launch::async, [&] { ready.wait(); return start(usb("dev-1", "R58M")); });
  go.set_value();
  auto first = one.get();
  auto second = two.get();
  EXPECT_NE(first.has_value(), second.has_value());
  const auto& loser = first.has_value() ? second : first;
  ASSERT_FALSE(loser.has_value());
  // Refused beside the start under way, or after it as a running session.
  EXPECT_THAT(loser.error().code, ::testing::AnyOf("session.startInProgress", "session.alreadyRunning"));
  // The refused start returned before its spawn, so the one run recorded is all there will be.
  EXPECT_EQ(testing::wait_for_fake_runs(rig_.scrcpy_runs(), 1).size(), 1u);
  EXPECT_EQ(running_session_device_ids(rig_.sessions), std::set<std::string>{"dev-1"});
}

// The fake adb answers the display probe and then stays until the test ends it with SIGTERM.
nlohmann::json held_display_probe() {
  return {{"dumpsys display | grep -m1 mBaseDisplayInfo",
           {{"stdout", {"mBaseDisplayInfo=DisplayInfo{\"Built-in Screen\", real 1080 x 2400, rotation 0}"}},
            {"stayMs", -1},
            {"onTerm", "exit"}}}};
}

// The program's exit closes the spawns while a start waits on its display probe: the start gives up when
// the probe is over instead of opening a window that nothing would stop, and so does any later start.
TEST_F(SessionStartTest, AStartStillProbingWhenTheSpawnsCloseSpawnsNothing) {
  rig_.set_devices({usb("dev-1", "R58M"), usb("dev-2", "R59N")});
  rig_.set_online({"R58M", "R59N"});
  rig_.answer_devices({"R58M\tdevice\nR59N\tdevice\n"});
  // The first window takes a slot, so the second one's placement asks for the display size.
  ASSERT_TRUE(start(usb("dev-1", "R58M")).has_value());
  rig_.set_adb(held_display_probe(), {});
  auto second = std::async(std::launch::async, [&] { return start(usb("dev-2", "R59N")); });
  const auto probes = testing::wait_for_fake_runs(rig_.adb_runs(), 1);
  ASSERT_EQ(probes.size(), 1u) << "no display probe";
  const int probe = probes[0].value("pid", 0);
  ASSERT_GT(probe, 0);

  // The probe is ended only once the spawns are closed, so the start cannot reach its spawn before that.
  const bool closed = rig_.start_locks.close_spawns(std::chrono::seconds(30));
  testing::signal_child(probe, SIGTERM);
  EXPECT_TRUE(closed);
  const auto given_up = second.get();
  const auto exiting = config::user_error_with_detail(config::make_user_error("session.startFailed"),
                                                      "启动 scrcpy 失败：应用正在退出");
  ASSERT_FALSE(given_up.has_value());
  EXPECT_EQ(given_up.error(), exiting);
  // A later start probes too; nothing holds that probe.
  rig_.set_adb(json::object(), {});
  EXPECT_EQ(start(usb("dev-2", "R59N")).error(), exiting);
  EXPECT_EQ(testing::wait_for_fake_runs(rig_.scrcpy_runs(), 1).size(), 1u);
  EXPECT_EQ(running_session_device_ids(rig_.sessions), std::set<std::string>{"dev-1"});
}

TEST_F(SessionStartTest, ASecondStartIsRefusedAtOnceWhileTheFirstWaitsOnItsDisplayProbe) {
  rig_.set_devices({usb("dev-1", "R58M"), usb("dev-2", "R59N")});
  rig_.set_online({"R58M", "R59N"});
  rig_.answer_devices({"R58M\tdevice\nR59N\tdevice\n"});
  // The first window takes a slot, so the next one's placement asks for the display size.
  ASSERT_TRUE(start(usb("dev-1", "R58M")).has_value());
  rig_.set_adb(held_display_probe(), {});
  auto first = std::async(std::launch::async, [&] { return start(usb("dev-2", "R59N")); });
  const auto probes = testing::wait_for_fake_runs(rig_.adb_runs(), 1);
  ASSERT_EQ(probes.size(), 1u) << "no display probe";
  const int probe = probes[0].value("pid", 0);
  ASSERT_GT(probe, 0);
  const int probe_pid = probes[0].value("pid", 0);

  auto second = std::async(std::launch::async, [&] { return start(usb("dev-2", "R59N")); });
  const bool answered = testing::eventually([&] { return second.wait_for(0s) == std::future_status::ready; });
  // The first start is still in its probe: nothing has released it yet.
  const bool first_held = first.wait_for(0s) == std::future_status::timeout && testing::child_remains(probe_pid);
  testing::signal_child(probe_pid, SIGTERM);
  ASSERT_TRUE(answered);
  EXPECT_TRUE(first_held) << "the second start was answered only after the first one's probe";
  const auto refused = second.get();
  ASSERT_FALSE(refused.has_value());
  // Not a running session: that start may still fail.
  EXPECT_EQ(refused.error(), config::make_user_error("session.startInProgress"));

  const auto started = first.get();
  ASSERT_TRUE(started.has_value()) << started.error().code;
  EXPECT_EQ(testing::wait_for_fake_runs(rig_.scrcpy_runs(), 2).size(), 2u);
  EXPECT_EQ(running_session_device_ids(rig_.sessions), (std::set<std::string>{"dev-1", "dev-2"}));
  EXPECT_EQ(find_session(rig_.sessions, started->sessionId).value().slot, 1u);
}

// A delete of the device while a start of it waits on its display probe: from the retirement on, new
// starts are refused; the start under way gives up when its probe is over instead of spawning a mirror
// nobody would stop; the running session is stopped and its end recorded before its record goes.
TEST_F(SessionStartTest, ADeviceDeletedWhileItsStartProbesKeepsNoSessionAndDropsNoRunningRecord) {
  rig_.set_devices({usb("dev-2", "R59N")});
  rig_.set_online({"R59N"});
  rig_.answer_devices({"R59N\tdevice\n"});
  const auto first = start(usb("dev-2", "R59N"));
  ASSERT_TRUE(first.has_value()) << first.error().code;
  const SessionRecord running = find_session(rig_.sessions, first->sessionId).value();
  // The delete below stops this mirror; it must have recorded its run before that.
  ASSERT_EQ(testing::wait_for_fake_runs(rig_.scrcpy_runs(), 1).size(), 1u);
  // A second window takes the next slot, so its placement asks for the display size, and waits there.
  rig_.set_adb(held_display_probe(), {});
  auto second = std::async(std::launch::async, [&] { return start(usb("dev-2", "R59N"), {}, true); });
  const auto probes = testing::wait_for_fake_runs(rig_.adb_runs(), 1);
  ASSERT_EQ(probes.size(), 1u) << "no display probe";
  const int probe = probes[0].value("pid", 0);
  ASSERT_GT(probe, 0);
  const int probe_pid = probes[0].value("pid", 0);

  auto deleting = std::async(std::launch::async, [&] {
    return end_device_sessions(rig_.sessions, rig_.start_locks, "dev-2", kStartsUnderWayWait, {});
  });
  // Refused either way, so this never spawns: first as a start beside one under way, then as retired.
  const bool retired = testing::eventually([&] {
    const auto refused = start(usb("dev-2", "R59N"));
    return !refused && refused.error() == config::make_user_error("session.deviceNotFound");
  });
  const bool still_probing = second.wait_for(0s) == std::future_status::timeout && testing::child_remains(probe_pid);
  testing::signal_child(probe_pid, SIGTERM);
  EXPECT_TRUE(retired) << "a new start of the device was not refused";
  EXPECT_TRUE(still_probing) << "the delete was not under way while the start probed";

  EXPECT_EQ(second.get().error(), config::make_user_error("session.deviceNotFound"));
  auto ended = deleting.get();
  ASSERT_TRUE(ended.has_value()) << ended.error();
  EXPECT_TRUE(ended->changed);
  EXPECT_EQ(running.exit->code(), 128 + 15) << "the running session's end was not recorded";
  EXPECT_TRUE(sessions_snapshot(rig_.sessions).empty());
  EXPECT_EQ(testing::wait_for_fake_runs(rig_.scrcpy_runs(), 1).size(), 1u);

  // Gone from the configuration, the device stays refused once it is no longer retired.
  rig_.set_devices({});
  ended->retirement = {};
  EXPECT_EQ(start(usb("dev-2", "R59N")).error(), config::make_user_error("session.deviceNotFound"));
  EXPECT_EQ(scrcpy_runs().size(), 1u);
}

// A runtime install takes the hold only while no start is under way (its scrcpy is about to run from the
// directory); while held, no start begins.
TEST_F(SessionStartTest, TheRuntimeHoldIsRefusedDuringAStartAndKeepsNewStartsOut) {
  rig_.set_devices({usb("dev-1", "R58M"), usb("dev-2", "R59N")});
  rig_.set_online({"R58M", "R59N"});
  rig_.answer_devices({"R58M\tdevice\nR59N\tdevice\n"});
  ASSERT_TRUE(start(usb("dev-1", "R58M")).has_value());
  rig_.set_adb(held_display_probe(), {});
  auto probing = std::async(std::launch::async, [&] { return start(usb("dev-2", "R59N")); });
  const auto probes = testing::wait_for_fake_runs(rig_.adb_runs(), 1);
  ASSERT_EQ(probes.size(), 1u) << "no display probe";
  const int probe = probes[0].value("pid", 0);
  ASSERT_GT(probe, 0);
  const bool refused = !rig_.start_locks.hold_runtime().has_value();
  const auto starting = rig_.start_locks.starting_devices();
  testing::signal_child(probe, SIGTERM);
  EXPECT_TRUE(refused);
  EXPECT_EQ(starting, std::set<std::string>{"dev-2"});
  ASSERT_TRUE(probing.get().has_value());

  {
    const auto hold = rig_.start_locks.hold_runtime();
    ASSERT_TRUE(hold.has_value());
    EXPECT_EQ(start(usb("dev-2", "R59N"), {}, true).error(),
              config::user_error_with_detail(config::make_user_error("session.environmentNotReady"),
                                             "运行环境正在安装，请在安装结束后重试"));
  }
  EXPECT_EQ(start(usb("dev-2", "R59N")).error(), config::make_user_error("session.alreadyRunning"));
  EXPECT_EQ(testing::wait_for_fake_runs(rig_.scrcpy_runs(), 2).size(), 2u);
}

// Second windows are allowed to start side by side: neither waits on the other's probe, and the slot
// each takes is still its own.
TEST_F(SessionStartTest, TwoAllowedStartsProbeTogetherAndTakeTheirOwnSlots) {
  rig_.set_devices({usb("dev-1", "R58M")});
  rig_.set_online({"R58M"});
  rig_.answer_devices({"R58M\tdevice\n"});
  ASSERT_TRUE(start(usb("dev-1", "R58M")).has_value());
  rig_.set_adb(held_display_probe(), {});
  auto one = std::async(std::launch::async, [&] { return start(usb("dev-1", "R58M"), {}, true); });
  auto two = std::async(std::launch::async, [&] { return start(usb("dev-1", "R58M"), {}, true); });
  const auto probes = testing::wait_for_fake_runs(rig_.adb_runs(), 2);
  std::vector<int> pids;
  for (const auto& probe : probes) pids.push_back(probe.value("pid", 0));
  const bool together = pids.size() == 2 && std::ranges::all_of(pids, testing::child_remains);
  for (const int pid : pids) testing::signal_child(pid, SIGTERM);
  EXPECT_TRUE(together) << "the probes ran one after the other";

  const auto first = one.get();
  const auto second = two.get();
  ASSERT_TRUE(first.has_value()) << first.error().code;
  ASSERT_TRUE(second.has_value()) << second.error().code;
  EXPECT_EQ(testing::wait_for_fake_runs(rig_.scrcpy_runs(), 3).size(), 3u);
  std::set<std::uint32_t> slots;
  for (const auto& info : snapshot_session_infos(rig_.sessions)) slots.insert(info.slot.value_or(99));
  EXPECT_EQ(slots, (std::set<std::uint32_t>{0, 1, 2}));
}

// A desktop whose first work-area query waits until the test lets it answer.
class GatedWorkArea : public state::WorkAreaQuery {
 public:
  using Answer = std::expected<std::optional<state::MonitorArea>, std::string>;
  Answer query_work_area() override {
    std::unique_lock held(mutex_);
    ++asked_;
    changed_.notify_all();
    changed_.wait(held, [&] { return open_ || asked_ > 1; });
    return state::MonitorArea{0, 0, 1920, 1080};
  }
  Answer query_primary_monitor() override { return std::nullopt; }
  bool wait_asked() {
    std::unique_lock held(mutex_);
    return changed_.wait_for(held, 20s, [&] { return asked_ > 0; });
  }
  void open() {
    std::lock_guard held(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int asked_ = 0;
  bool open_ = false;
};

// A start looks at the desktop before it chooses its slot; a window placed in the meantime makes it ask
// for the display size it did not need alone, and the slot it takes is the next free one.
TEST_F(SessionStartTest, AWindowPlacedWhileAStartLooksAroundMakesItProbeTheDisplay) {
  rig_.set_devices({usb("dev-1", "R58M"), usb("dev-2", "R59N")});
  rig_.set_online({"R58M", "R59N"});
  rig_.answer_devices({"R58M\tdevice\nR59N\tdevice\n"});
  GatedWorkArea desktop;
  SessionStartContext gated{rig_.location(), rig_.sessions, rig_.wireless(), &desktop, rig_.start_locks};
  auto looking = std::async(std::launch::async, [&] { return start_session(gated, usb("dev-2", "R59N"), {}, false); });
  ASSERT_TRUE(desktop.wait_asked());
  EXPECT_TRUE(testing::read_fake_runs(rig_.adb_runs()).empty()) << "probed with no other window open";

  ASSERT_TRUE(start(usb("dev-1", "R58M")).has_value());
  desktop.open();
  const auto started = looking.get();
  ASSERT_TRUE(started.has_value()) << started.error().code;
  const auto probes = testing::read_fake_runs(rig_.adb_runs());
  ASSERT_EQ(probes.size(), 1u);
  EXPECT_EQ(probes[0]["argv"], json({"-s", "R59N", "shell", "dumpsys display | grep -m1 mBaseDisplayInfo"}));
  EXPECT_EQ(find_session(rig_.sessions, started->sessionId).value().slot, 1u);
}

// Every way out of a start gives the device back: a later start is not refused as already running.
TEST_F(SessionStartTest, AStartThatFailedLeavesTheDeviceFreeForTheNextOne) {
  rig_.set_devices({wifi("dev-w", "tablet.local", 5555), usb("dev-1", "R58M")});
  rig_.set_online({"R58M"});
  rig_.set_adb({{"connect", {{"stdout", {"no route"}}}}}, {});
  rig_.answer_devices({"R58M\tdevice\n"});
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(start(wifi("dev-w", "tablet.local", 5555)).error().code, "session.linkFailed") << attempt;
  }
  // Refused at the spawn.
  EXPECT_EQ(start(usb("dev-1", "R58M"), {std::string("a\0b", 3)}).error().code, "session.startFailed");
  ASSERT_TRUE(start(usb("dev-1", "R58M")).has_value());
  EXPECT_EQ(testing::wait_for_fake_runs(rig_.scrcpy_runs(), 1).size(), 1u);
}

TEST_F(SessionStartTest, AnOfflineWifiDeviceIsLinkedAgainAtThePortItNowAnnounces) {
  rig_.set_devices({wifi("dev-w", "192.168.1.9", 5555)});
  config::write_config_file(rig_.config_path(), rig_.config.copy());
  const auto revision = rig_.config.copy().deviceList.revision;
  rig_.set_online({});
  rig_.set_adb({{"connect", {{"stdout", {"failed to connect"}}}}}, {});
  rig_.adb_server.on("host:mdns:services",
                     {FakeAdbStep::send(FakeAdbServer::okay("x _adb-tls-connect._tcp 192.168.1.9:5555\n"
                                                            "y _adb-tls-connect._tcp 192.168.1.9:41000\n"))});
  // After the first connect the device is still not listed; after the second it is.
  rig_.answer_devices({"", "192.168.1.9:41000\tdevice\n"});

  auto started = start(wifi("dev-w", "192.168.1.9", 5555), {"--no-audio"});
  ASSERT_TRUE(started.has_value()) << started.error().code << " " << started.error().detail.value_or("");
  auto runs = testing::wait_for_fake_runs(rig_.scrcpy_runs(), 1);
  EXPECT_EQ(runs[0]["argv"][1], "192.168.1.9:41000");

  const auto adb = testing::read_fake_runs(rig_.adb_runs());
  ASSERT_GE(adb.size(), 2u);
  EXPECT_EQ(adb[0]["argv"], json({"connect", "192.168.1.9:5555"}));
  EXPECT_EQ(adb[1]["argv"], json({"connect", "192.168.1.9:41000"}));
  EXPECT_EQ(adb[0]["env"]["ANDROID_ADB_SERVER_PORT"], std::to_string(rig_.adb_server.port()));

  const auto saved = config::read_config_file(rig_.config_path()).value();
  EXPECT_EQ(saved.devices[0].port, 41000);
  // Raised once for the new port and once for the start time.
  EXPECT_EQ(saved.deviceList.revision, revision + 2);
  EXPECT_EQ(saved.devices[0].lastSessionStartedAt, snapshot_session_infos(rig_.sessions)[0].startedAt);
  EXPECT_THAT(testing::logged_lines(testing::process_log_dir()),
              ::testing::Contains(HasSubstr("连接失败后自动解析端口（Tablet）：5555 → 41000")));
}

// A second window (an app opened in a new window) started while a connect of the same offline device
// links it again waits for that recovery and then finds the link up: one adb connect, not two racing
// each other and their port write-backs.
TEST_F(SessionStartTest, ASecondWindowStartedDuringAConnectsLinkRecoveryUsesThatLink) {
  rig_.set_devices({wifi("dev-w", "192.168.1.9", 5555)});
  rig_.set_online({});
  rig_.set_adb({{"connect", {{"stdout", {"connected to 192.168.1.9:5555"}}, {"stayMs", 500}}}}, {});
  rig_.answer_devices({"192.168.1.9:5555\tdevice\n"});

  auto connect = std::async(std::launch::async, [&] { return start(wifi("dev-w", "192.168.1.9", 5555)); });
  ASSERT_EQ(testing::wait_for_fake_runs(rig_.adb_runs(), 1).size(), 1u) << "no adb connect";
  auto second_window = std::async(std::launch::async, [&] { return start(wifi("dev-w", "192.168.1.9", 5555), {}, true); });
  const auto connected = connect.get();
  const auto opened = second_window.get();
  ASSERT_TRUE(connected.has_value()) << connected.error().code << " " << connected.error().detail.value_or("");
  ASSERT_TRUE(opened.has_value()) << opened.error().code << " " << opened.error().detail.value_or("");

  const auto adb = testing::read_fake_runs(rig_.adb_runs());
  EXPECT_EQ(std::ranges::count_if(adb, [](const json& run) { return run["argv"][0] == "connect"; }), 1);
  const auto runs = testing::wait_for_fake_runs(rig_.scrcpy_runs(), 2);
  ASSERT_EQ(runs.size(), 2u);
  for (const auto& run : runs) EXPECT_EQ(run["argv"][1], "192.168.1.9:5555");
}

TEST_F(SessionStartTest, AWifiLinkThatCannotBeMadeIsLinkFailedWithNothingStarted) {
  rig_.set_devices({wifi("dev-w", "tablet.local", 5555)});
  rig_.set_online({});
  rig_.set_adb({{"connect", {{"stdout", {"no route"}}}}}, {});
  rig_.answer_devices({""});
  auto failed = start(wifi("dev-w", "tablet.local", 5555));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), config::user_error_with_detail(config::make_user_error("session.linkFailed"), "no route"));
  EXPECT_TRUE(scrcpy_runs().empty());
  // Not an IPv4 address: no port search.
  for (const auto& request : rig_.adb_server.requests()) EXPECT_NE(request, "host:mdns:services");
}

TEST_F(SessionStartTest, AStartTimeThatCannotBeSavedIsAWarning) {
  rig_.set_devices({usb("dev-1", "R58M")});
  rig_.set_online({"R58M"});
  rig_.answer_devices({"R58M\tdevice\n"});
  // The data directory's place is taken by a file: config.json cannot be written.
  const auto config_dir = rig_.config_path().parent_path();
  std::filesystem::remove_all(config_dir);
  std::filesystem::create_directories(config_dir.parent_path());
  { std::ofstream(config_dir) << "x"; }
  auto started = start(usb("dev-1", "R58M"));
  ASSERT_TRUE(started.has_value());
  ASSERT_TRUE(started->warning.has_value());
  EXPECT_EQ(started->warning->code, "session.timeSaveFailed");
  EXPECT_EQ(rig_.config.copy().devices[0].lastSessionStartedAt, std::nullopt);
  EXPECT_EQ(running_session_device_ids(rig_.sessions), std::set<std::string>{"dev-1"});
}

}  // namespace
}  // namespace vantrel::session
