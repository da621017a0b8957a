/*
 * Checks how the local-control core answers a client's connect, disconnect and state requests.
 * Each call runs its work through the posting function given to the core, reaches the session
 * start through the fixture's `start`, and turns session error codes into client error kinds
 * through `classify_core_error`. The fixture sets up two configured devices and a tracker that
 * lists only the first one's serial. It builds the core on first use and lets a test hold every
 * start on a condition variable, so connects running at the same time can be watched while one is
 * stuck. Answers, emitted events, log lines and the recorded start arguments are what each test
 * checks.
 */
#include "local_control/device_control_core.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "config/logger.hpp"
#include "local_control/core_errors.hpp"
#include "platform/async_runtime.hpp"
#include "session/session_stop.hpp"
#include "support/fake_session.hpp"
#include "support/fake_shell.hpp"
#include "support/eventually.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::local_control {
namespace {

using namespace std::chrono_literals;
using config::UserError;

// Codes match only exactly. The capitalised variant, the one with a trailing blank and the empty
// code all fall to `InternalError`. A warning line appears only for the copy that carries a
// detail, and it quotes both the code and the detail.
TEST(ClassifyCoreErrorTest, MapsEachSessionCodeToTheClientsKindAndLogsOnlyErrorsWithADetail) {
  const std::vector<std::pair<std::string, ApiErrorKind>> cases = {
      {"device.notFound", ApiErrorKind::DeviceNotFound},
      {"session.deviceNotFound", ApiErrorKind::DeviceNotFound},
      {"session.deviceOffline", ApiErrorKind::DeviceUnavailable},
      {"session.connectionUnknown", ApiErrorKind::DeviceUnavailable},
      {"session.alreadyRunning", ApiErrorKind::OperationConflict},
      {"session.startInProgress", ApiErrorKind::OperationConflict},
      {"session.environmentNotReady", ApiErrorKind::OperationFailed},
      {"session.linkFailed", ApiErrorKind::OperationFailed},
      {"session.startFailed", ApiErrorKind::OperationFailed},
      {"session.stopFailed", ApiErrorKind::OperationFailed},
      {"error.internal", ApiErrorKind::InternalError},
      {"session.noSession", ApiErrorKind::InternalError},
      {"Session.deviceOffline", ApiErrorKind::InternalError},
      {"session.deviceOffline ", ApiErrorKind::InternalError},
      {"", ApiErrorKind::InternalError},
  };
  for (const auto& [code, kind] : cases) {
    // The capture is made fresh on each pass, so the first emptiness check sees only what the
    // plain error wrote.
    testing::LogCapture log;
    EXPECT_EQ(classify_core_error(config::make_user_error(code)), kind) << code;
    EXPECT_TRUE(log.lines().empty()) << code;
    EXPECT_EQ(classify_core_error(config::user_error_with_detail(config::make_user_error(code), "原因")), kind)
        << code;
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[WARN] [local-control] 设备操作失败（" + code + "）：原因"})
        << code;
  }
}

// The program's shared records as the core sees them, a real blocking pool, and a session start that
// records its calls and registers a session without a process, as a start leaves one running.
class DeviceControlCoreTest : public ::testing::Test {
 protected:
  // dev-1's serial is saved with blanks around it, while the tracker lists it bare. The state test
  // expects dev-1 shown with the bare serial and as idle. dev-2 is a wifi device that the tracker
  // does not list, so it reads as offline.
  DeviceControlCoreTest() {
    config::AppConfig settings = config::default_config();
    settings.devices = {{"dev-1", "Pixel 7", "usb", " R58M ", "", 0, {}},
                        {"dev-2", "Tablet", "wifi", "", "192.168.1.20", 5555, {}}};
    config_.put(std::move(settings));
    tracker_.put(device::TrackerState{std::nullopt, {}, std::set<std::string>{"R58M"}});
  }

  // Builds a new set of links on each call, all pointing at this fixture's shared records. A test
  // can therefore take a copy and swap one member, as the throwing-start test does. The
  // running-devices callback reads the registry when it is called, not when the links are built.
  DeviceActionLinks links() {
    auto running_devices = [this] { return session::running_session_device_ids(sessions_); };
    return DeviceActionLinks{config_, sessions_,
                             device::DeviceStatusSources{config_, tracker_, cache_, running_devices, events_},
                             [this](const config::Device& device, const std::vector<std::string>& args,
                                    bool allow_second) { return start(device, args, allow_second); },
                             "/home/me/Videos/session.mp4"};
  }

  // Built lazily so a test can change the configuration or the start's answers first. The
  // check-and-emplace is not guarded, which is why the two-device test takes the reference before
  // it starts its threads.
  DeviceControlCore& core() {
    if (!core_) {
      core_.emplace(links(), [this](std::move_only_function<void()> work) { pool_.post_blocking(std::move(work)); });
    }
    return *core_;
  }

  // Stands in for the session start. It counts the call and records the arguments, then blocks
  // while starts are held. After that it answers with the preset error, or with `alreadyRunning`
  // if the device already runs a session. Otherwise it registers a process-less session, started
  // at 1000 plus the call count, and returns the preset answer.
  std::expected<session::StartedSession, UserError> start(const config::Device& device,
                                                          const std::vector<std::string>& args, bool allow_second) {
    std::unique_lock lock(mutex_);
    ++starts_;
    // The core must never ask for a second session of a device.
    EXPECT_FALSE(allow_second);
    started_args_.push_back(args);
    // Sleeps on the fixture mutex until `holding_starts_` is false. `release_starts` clears the
    // flag under this same mutex, so the change cannot slip past this wait.
    released_.wait(lock, [this] { return !holding_starts_; });
    if (start_error_) return std::unexpected(*start_error_);
    // With this check, a start that got through a second time would be refused. The concurrency
    // test expects the second connect never to get here, since it checks `starts()` stays at 1.
    if (session::find_running_session(sessions_, device.id)) {
      return std::unexpected(config::make_user_error("session.alreadyRunning"));
    }
    session::add_session(sessions_, testing::session_without_process(device.id, 1000 + starts_));
    return start_answer_;
  }

  void hold_starts() {
    std::lock_guard lock(mutex_);
    holding_starts_ = true;
  }

  // The flag is cleared inside the lock and the notification is sent after it. A waiter therefore
  // sees the new value when it wakes and re-tests the predicate.
  void release_starts() {
    {
      std::lock_guard lock(mutex_);
      holding_starts_ = false;
    }
    released_.notify_all();
  }

  int starts() {
    std::lock_guard lock(mutex_);
    return starts_;
  }

  testing::TempDir dir_;
  state::Guarded<config::AppConfig> config_;
  device::TrackerSlot tracker_;
  state::Guarded<device::StatusCache> cache_;
  session::SessionRegistry sessions_;
  testing::RecordingEventSink events_;

  std::mutex mutex_;
  std::condition_variable released_;
  bool holding_starts_ = false;
  int starts_ = 0;
  std::vector<std::vector<std::string>> started_args_;
  std::optional<UserError> start_error_;
  // Default-constructed unless a test presets it, as the warnings test does.
  session::StartedSession start_answer_;

  std::optional<DeviceControlCore> core_;
  // Last, so it is stopped first: its work uses everything above.
  platform::Runtime pool_{{1, 4}};
};

// Builds an expected answer in field order: device id, status text, whether anything changed, and
// an optional warning code.
ExternalActionResult action_result(std::string id, std::string status, bool changed,
                                   std::optional<std::string> warning = std::nullopt) {
  return {std::move(id), std::move(status), changed, std::move(warning)};
}

// An idle device with no saved settings gets only the audio-off argument. Connecting it emits
// `session-changed` carrying the one session, then `device-status` with the new status.
TEST_F(DeviceControlCoreTest, ConnectingAnIdleDeviceStartsItsSessionAndTellsTheInterface) {
  const auto answer = core().connect("dev-1", {});
  ASSERT_TRUE(answer) << static_cast<int>(answer.error());
  EXPECT_EQ(*answer, action_result("dev-1", "connected", true));
  EXPECT_EQ(starts(), 1);
  EXPECT_EQ(started_args_[0], (std::vector<std::string>{"--no-audio"}));

  const auto events = events_.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "session-changed");
  EXPECT_EQ(events[0].payload.size(), 1u);
  EXPECT_EQ(events[0].payload[0]["deviceId"], "dev-1");
  EXPECT_EQ(events[1].name, "device-status");
  EXPECT_EQ(events[1].payload["statuses"]["dev-1"], "connected");
}

// Repeating the connect on a running device answers with changed set to false. It writes no log
// line, emits no event, and still leaves exactly one session.
TEST_F(DeviceControlCoreTest, ASecondConnectFindsTheSessionRunningAndChangesNothing) {
  ASSERT_TRUE(core().connect("dev-1", {}));
  events_.clear_events();
  {
    testing::LogCapture log;
    EXPECT_EQ(core().connect("dev-1", {}), action_result("dev-1", "connected", false));
    EXPECT_TRUE(log.lines().empty());
  }
  EXPECT_EQ(session::running_sessions_of_device(sessions_, "dev-1").size(), 1u);
  EXPECT_TRUE(events_.events().empty());
}

TEST_F(DeviceControlCoreTest, TwoConnectsOfOneDeviceAtOnceStartOneSession) {
  hold_starts();
  auto first = std::async(std::launch::async, [this] { return core().connect("dev-1", {}); });
  // Waits until the first connect is inside the held start, so it already owns dev-1 before the
  // second connect is launched.
  const bool first_started = testing::eventually([&] { return starts() == 1; });
  if (!first_started) release_starts();  // lets the pending connect end
  ASSERT_TRUE(first_started);
  auto second = std::async(std::launch::async, [this] { return core().connect("dev-1", {}); });
  // The second one must not reach the start while the first holds the device.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(starts(), 1);
  release_starts();
  EXPECT_EQ(first.get(), action_result("dev-1", "connected", true));
  // The second connect goes on only after the first finishes. It then finds the running session
  // and reports no change.
  EXPECT_EQ(second.get(), action_result("dev-1", "connected", false));
  EXPECT_EQ(session::running_sessions_of_device(sessions_, "dev-1").size(), 1u);
}

// The interface's own start of the device is under way, so the session start refuses this one; nothing
// runs yet, and that start may still fail: the client hears the conflict, not that it is connected.
// Once a session runs, the same refusal is the success it asked for.
TEST_F(DeviceControlCoreTest, AStartUnderWayElsewhereIsAConflictUntilASessionRuns) {
  // Before any session runs, both `startInProgress` and `alreadyRunning` from the start come back
  // as `OperationConflict`.
  start_error_ = config::make_user_error("session.startInProgress");
  EXPECT_EQ(core().connect("dev-1", {}), std::unexpected(ApiErrorKind::OperationConflict));
  start_error_ = config::make_user_error("session.alreadyRunning");
  EXPECT_EQ(core().connect("dev-1", {}), std::unexpected(ApiErrorKind::OperationConflict));
  EXPECT_TRUE(session::running_sessions_of_device(sessions_, "dev-1").empty());

  // A session now runs for dev-1, so the same two refusals turn into an unchanged success.
  session::add_session(sessions_, testing::session_without_process("dev-1", 500));
  for (const char* code : {"session.startInProgress", "session.alreadyRunning"}) {
    start_error_ = config::make_user_error(code);
    EXPECT_EQ(core().connect("dev-1", {}), action_result("dev-1", "connected", false)) << code;
  }
}

TEST_F(DeviceControlCoreTest, ConnectsOfTwoDevicesDoNotWaitForEachOther) {
  hold_starts();
  // Made before the threads: the fixture makes it on first use, which two threads must not race to do.
  DeviceControlCore& control = core();
  auto first = std::async(std::launch::async, [&control] { return control.connect("dev-1", {}); });
  auto second = std::async(std::launch::async, [&control] { return control.connect("dev-2", {}); });
  // Both starts can be held at once only if dev-2's connect did not wait behind dev-1's.
  EXPECT_TRUE(testing::eventually([&] { return starts() == 2; }));
  release_starts();
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
}

// One stop source serves both connects. The first is inside the held start and the second waits
// for the device. A single `request_stop` makes both answer `ServiceUnavailable` while the start
// is still held, and the start count stays at 1.
TEST_F(DeviceControlCoreTest, AStopGivesUpBothTheWaitForTheDeviceAndTheWaitForTheStart) {
  hold_starts();
  std::stop_source stop;
  auto first = std::async(std::launch::async, [&] { return core().connect("dev-1", stop.get_token()); });
  const bool first_started = testing::eventually([&] { return starts() == 1; });
  if (!first_started) release_starts();  // lets the pending connect end
  ASSERT_TRUE(first_started);
  auto second = std::async(std::launch::async, [&] { return core().connect("dev-1", stop.get_token()); });
  stop.request_stop();
  EXPECT_EQ(first.get(), std::unexpected(ApiErrorKind::ServiceUnavailable));
  EXPECT_EQ(second.get(), std::unexpected(ApiErrorKind::ServiceUnavailable));
  EXPECT_EQ(starts(), 1);
  // Released only after the checks so the abandoned start can end and the pool can stop when the
  // fixture is torn down.
  release_starts();
}

// When the start reports its slot as reused, the answer carries `windowArrangementDegraded` in
// place of the start's own warning. Otherwise the answer carries the start's warning code alone,
// and its detail is dropped.
TEST_F(DeviceControlCoreTest, WarningsCarryOnlyTheCodeAndWindowsComeFirst) {
  start_answer_ = {config::user_error_with_detail(config::make_user_error("session.timeSaveFailed"), "磁盘已满"),
                   true};
  EXPECT_EQ(core().connect("dev-1", {}),
            action_result("dev-1", "connected", true, "session.windowArrangementDegraded"));
  start_answer_.slotReused = false;
  EXPECT_EQ(core().connect("dev-2", {}), action_result("dev-2", "connected", true, "session.timeSaveFailed"));
}

// Each start failure maps to its kind. A log line appears only for errors that carry a detail, and
// no failure emits an event.
TEST_F(DeviceControlCoreTest, ConnectFailuresBecomeTheirKindsWithoutEvents) {
  struct Case {
    UserError error;
    ApiErrorKind kind;
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      {config::make_user_error("session.environmentNotReady"), ApiErrorKind::OperationFailed, {}},
      {config::user_error_with_detail(config::make_user_error("session.environmentNotReady"), "缺少 scrcpy"),
       ApiErrorKind::OperationFailed,
       {"[WARN] [local-control] 设备操作失败（session.environmentNotReady）：缺少 scrcpy"}},
      {config::make_user_error("session.deviceOffline"), ApiErrorKind::DeviceUnavailable, {}},
      {config::make_user_error("session.connectionUnknown"), ApiErrorKind::DeviceUnavailable, {}},
      {config::user_error_with_detail(config::make_user_error("session.startFailed"), "spawn failed"),
       ApiErrorKind::OperationFailed,
       {"[WARN] [local-control] 设备操作失败（session.startFailed）：spawn failed"}},
  };
  for (const auto& c : cases) {
    start_error_ = c.error;
    // A new capture for each case, so each case's expected lines are compared alone.
    testing::LogCapture log;
    EXPECT_EQ(core().connect("dev-1", {}), std::unexpected(c.kind)) << c.error.code;
    EXPECT_EQ(log.lines(), c.log) << c.error.code;
  }
  EXPECT_TRUE(events_.events().empty());
}

// An id missing from the configuration, including the empty one, is `DeviceNotFound` for both
// connect and disconnect. It never reaches the start and writes neither a log line nor an event.
TEST_F(DeviceControlCoreTest, AnUnknownDeviceIsNotFoundWithoutALogLine) {
  testing::LogCapture log;
  EXPECT_EQ(core().connect("dev-9", {}), std::unexpected(ApiErrorKind::DeviceNotFound));
  EXPECT_EQ(core().disconnect("dev-9", {}), std::unexpected(ApiErrorKind::DeviceNotFound));
  EXPECT_EQ(core().connect("", {}), std::unexpected(ApiErrorKind::DeviceNotFound));
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(starts(), 0);
  EXPECT_TRUE(events_.events().empty());
}

// dev-1 is erased from the configuration while its start is held. Even though the start then
// registers a session, the answer is `DeviceNotFound`, because it follows the configuration as it
// stands after the start.
TEST_F(DeviceControlCoreTest, ADeviceDeletedDuringItsConnectIsNotFoundInTheAnswer) {
  hold_starts();
  auto connect = std::async(std::launch::async, [this] { return core().connect("dev-1", {}); });
  const bool started = testing::eventually([&] { return starts() == 1; });
  if (!started) release_starts();  // lets the pending connect end
  ASSERT_TRUE(started);
  config_.with([](config::AppConfig& config) { config.devices.erase(config.devices.begin()); });
  release_starts();
  EXPECT_EQ(connect.get(), std::unexpected(ApiErrorKind::DeviceNotFound));
}

TEST_F(DeviceControlCoreTest, BlockingWorkThatFailsOrNeverRunsIsAnInternalError) {
  start_error_.reset();
  config_.with([](config::AppConfig& config) { config.devices[0].id = "dev-1"; });
  // A start that throws.
  {
    // A copy of the links with only the start swapped for one that throws. The exception surfaces
    // as `InternalError` with a warning that includes its message.
    DeviceActionLinks throwing = links();
    throwing.start_session = [](const config::Device&, const std::vector<std::string>&,
                                bool) -> std::expected<session::StartedSession, UserError> {
      throw std::runtime_error("boom");
    };
    DeviceControlCore thrown(throwing, [this](std::move_only_function<void()> work) {
      pool_.post_blocking(std::move(work));
    });
    testing::LogCapture log;
    EXPECT_EQ(thrown.connect("dev-1", {}), std::unexpected(ApiErrorKind::InternalError));
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"[WARN] [local-control] 设备操作失败（error.internal）：后台任务执行失败：boom"});
  }
  // A pool that drops the work.
  DeviceControlCore dropped(links(), [](std::move_only_function<void()>) {});
  testing::LogCapture log;
  EXPECT_EQ(dropped.disconnect("dev-1", {}), std::unexpected(ApiErrorKind::InternalError));
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "[WARN] [local-control] 设备操作失败（error.internal）：后台任务执行失败：后台任务已取消"});
}

// With no sessions, a disconnect reports the device's current status unchanged. The tracked device
// is idle; the one the tracker does not list is offline.
TEST_F(DeviceControlCoreTest, DisconnectingADeviceWithoutSessionsChangesNothingAndSendsNoEvent) {
  EXPECT_EQ(core().disconnect("dev-1", {}), action_result("dev-1", "idle", false));
  EXPECT_EQ(core().disconnect("dev-2", {}), action_result("dev-2", "offline", false));
  EXPECT_TRUE(events_.events().empty());
}

// Registers two fake sessions for dev-1 and one for dev-2, each set to stay up for a minute. The
// disconnect stops both of dev-1's and leaves dev-2's running. The `session-changed` payload has
// three entries.
TEST_F(DeviceControlCoreTest, DisconnectStopsEveryRunningSessionOfTheDevice) {
  for (std::uint64_t started : {1000u, 2000u}) {
    session::add_session(sessions_, testing::start_fake_session(dir_ / "programs", {.device_id = "dev-1",
                                                                                    .started_at = started,
                                                                                    .behaviour = {{"stayMs", 60000}}}));
  }
  session::add_session(sessions_, testing::start_fake_session(
                                      dir_ / "programs", {.device_id = "dev-2", .behaviour = {{"stayMs", 60000}}}));
  EXPECT_EQ(core().disconnect("dev-1", {}), action_result("dev-1", "idle", true));
  EXPECT_TRUE(session::running_sessions_of_device(sessions_, "dev-1").empty());
  EXPECT_EQ(session::running_sessions_of_device(sessions_, "dev-2").size(), 1u);

  const auto events = events_.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "session-changed");
  EXPECT_EQ(events[0].payload.size(), 3u);
  EXPECT_EQ(events[1].name, "device-status");
  EXPECT_EQ(events[1].payload["statuses"]["dev-1"], "idle");
  // Stops dev-2's fake process so it does not outlive the test.
  session::stop_all_sessions(sessions_);
}

// An override whose flag is false is ignored, so dev-1 starts with the default of 60 while dev-2's
// enabled override gives 30. The frame-rate argument comes before the audio one.
TEST_F(DeviceControlCoreTest, ADisabledOverrideLeavesTheArgumentsToTheSavedDefaults) {
  config_.with([](config::AppConfig& config) {
    config.defaults = {{"video", {{"maxFps", 60}}}};
    config.overrides["dev-1"] = {false, {{"video", {{"maxFps", 30}}}}};
    config.overrides["dev-2"] = {true, {{"video", {{"maxFps", 30}}}}};
  });
  ASSERT_TRUE(core().connect("dev-1", {}));
  ASSERT_TRUE(core().connect("dev-2", {}));
  EXPECT_EQ(started_args_[0], (std::vector<std::string>{"--max-fps=60", "--no-audio"}));
  EXPECT_EQ(started_args_[1], (std::vector<std::string>{"--max-fps=30", "--no-audio"}));
}

// With recording on, dev-1 records to the built-in path given in the links. dev-2's saved path is
// not taken as absolute here, so its start gets only the format argument. The configuration still
// keeps the path as written.
TEST_F(DeviceControlCoreTest, RecordingGoesToTheBuiltinFileUnlessTheSavedPathIsAbsolute) {
  config_.with([](config::AppConfig& config) {
    config.defaults = {{"record", {{"recordOn", true}}}};
    // Stored as written; a relative path would land wherever scrcpy was started, so it is left out.
    config.overrides["dev-2"] = {true, {{"record", {{"recordPath", "D:/Recordings/session.mp4"}}}}};
  });
  ASSERT_TRUE(core().connect("dev-1", {}));
  ASSERT_TRUE(core().connect("dev-2", {}));
  EXPECT_EQ(started_args_[0],
            (std::vector<std::string>{"--no-audio", "--record=/home/me/Videos/session.mp4", "--record-format=mp4"}));
  EXPECT_EQ(started_args_[1], (std::vector<std::string>{"--no-audio", "--record-format=mp4"}));
  EXPECT_EQ(config_.copy().overrides["dev-2"].values["record"]["recordPath"], "D:/Recordings/session.mp4");
}

// The state read, by the payload's flags and the device's status.
struct StateCase {
  const char* name;
  device::TrackerState tracker;
  bool dev1_session;
  ExternalState expected;
};

// Between cases the expected second field counts up by one. The third flag is set once any probe
// has succeeded, and the fourth once a probe fails after an earlier success. In that last case the
// last good list still decides the statuses, so dev-2's address makes it idle and dev-1 offline.
TEST_F(DeviceControlCoreTest, StateShowsEachDeviceByTheProbeAndItsSessions) {
  const auto device_list = [](std::string dev1, std::string dev2) {
    return std::vector<ExternalDevice>{{"dev-1", "Pixel 7", "usb", "R58M", std::move(dev1)},
                                       {"dev-2", "Tablet", "wifi", "192.168.1.20:5555", std::move(dev2)}};
  };
  const std::vector<StateCase> cases = {
      {"before the first probe", {}, false, {1, 1, false, false, std::nullopt, device_list("unknown", "unknown")}},
      {"before the first probe, with a session",
       {},
       true,
       {1, 2, false, false, std::nullopt, device_list("connected", "unknown")}},
      {"after a probe",
       {std::nullopt, {}, std::set<std::string>{"R58M"}},
       false,
       {1, 3, true, false, std::nullopt, device_list("idle", "offline")}},
      {"after a failed first probe",
       {"connection refused", {}, std::nullopt},
       false,
       {1, 4, false, false, "设备状态暂不可用", device_list("unknown", "unknown")}},
      {"after a failed later probe",
       {"connection refused", {}, std::set<std::string>{"192.168.1.20:5555"}},
       false,
       {1, 5, true, true, "设备状态暂不可用", device_list("offline", "idle")}},
  };
  for (const auto& c : cases) {
    tracker_.put(c.tracker);
    // Sessions are cleared on each pass so only cases that ask for one see dev-1 connected.
    sessions_.with([](auto& listed) { listed.clear(); });
    if (c.dev1_session) session::add_session(sessions_, testing::session_without_process("dev-1", 1000));
    EXPECT_EQ(core().state(std::chrono::steady_clock::now() + 2s), c.expected) << c.name;
  }
}

// A state read works out statuses without emitting `device-status`. Emitting from the same sources
// by hand then gives exactly one such event.
TEST_F(DeviceControlCoreTest, TheStateReadLeavesTheChangeOwedToTheInterface) {
  ASSERT_TRUE(core().state(std::chrono::steady_clock::now() + 2s));
  EXPECT_TRUE(events_.events().empty());
  auto sources = links().statuses;
  device::emit_device_status(sources);
  EXPECT_EQ(events_.events_named("device-status").size(), 1u);
}

// A deadline already past gives `nullopt`, not a partial state.
TEST_F(DeviceControlCoreTest, AStateReadPastItsDeadlineGivesNothing) {
  EXPECT_EQ(core().state(std::chrono::steady_clock::now() - 1ms), std::nullopt);
}

}  // namespace
}  // namespace vantrel::local_control
