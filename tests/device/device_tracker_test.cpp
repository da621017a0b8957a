/*
 * Runs DeviceTracker against a scripted fake adb server, with each test registering replies for
 * "host:version" and "host:track-devices". Tests then watch the "device-status" events, the
 * config, the saved file and the server's request arrival times. A FakeAdbStream keeps a
 * subscription open so a test can push list frames later, split or merged. Quick timings shrink
 * back-off pauses and timeouts so retries, reaping and failure handling show up within seconds.
 */
#include "device/device_tracker.hpp"

#include <atomic>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/config_file.hpp"
#include "support/fake_adb_server.hpp"
#include "support/fake_shell.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::device {
namespace {

using namespace std::chrono_literals;
using testing::FakeAdbScript;
using testing::FakeAdbServer;
using testing::FakeAdbStep;
using testing::FakeAdbStream;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

// Upper bound for each wait; the waits poll, so a passing test returns sooner.
constexpr std::chrono::milliseconds kEventWait = 5s;

// A one-step script sending whatever FakeAdbServer::okay builds from the hex version text.
FakeAdbScript version(std::string_view hex) { return {FakeAdbStep::send(FakeAdbServer::okay(hex))}; }

// A subscription that sends its first list, then whatever the stream brings.
FakeAdbScript subscription(std::string_view first_list, std::shared_ptr<FakeAdbStream> stream) {
  // The OKAY status and the first list frame are sent, then the stream serves the open connection
  // for as long as the test feeds it.
  return {FakeAdbStep::send("OKAY"), FakeAdbStep::send(FakeAdbServer::frame(first_list)),
          FakeAdbStep::serve(std::move(stream))};
}

config::Device usb(std::string id, std::string alias, std::string serial) {
  return {std::move(id), std::move(alias), "usb", std::move(serial), "", 0, {}};
}

// Polls every 5 ms. The condition is checked before the deadline, so one that already holds passes
// at once.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = kEventWait) {
  const auto deadline = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The loop against the fake adb server, with short time limits (the pauses of the table scaled down).
class DeviceTrackerTest : public ::testing::Test {
 protected:
  // Default config with one USB device "R58M", listed in the manual order.
  DeviceTrackerTest() {
    config::AppConfig settings = config::default_config();
    settings.devices = {usb("dev-1", "Phone", "R58M")};
    settings.deviceList.manualOrder = {"dev-1"};
    config_.put(settings);
  }

  // The environment points adb at the fake server's port. install_registered is read through the
  // atomic on each call, so tests can flip it while the loop runs. The tracker is built last, once
  // every link is set.
  void start(TrackerTimings timings = quick_timings(), AdbTimeouts timeouts = quick_timeouts()) {
    DeviceTrackerLinks links{.statuses = sources_, .timings = timings};
    links.access.env = testing::adb_server_env(server_.port());
    links.access.timeouts = timeouts;
    links.config_writer = &config_writer_;
    links.install_registered = [this] { return install_.load(); };
    links.reap_ended_sessions = [this] { ++reaps_; };
    tracker_.emplace(std::move(links), program_stop_.get_token());
  }

  static TrackerTimings quick_timings() {
    // The five back-off pauses rise by 100 ms, and the last one is reused for every later retry,
    // as the refused-version test checks. The second duration is 100 ms.
    return TrackerTimings{{100ms, 200ms, 300ms, 400ms, 500ms}, 100ms};
  }
  // A 100 ms receive limit wakes the reading loop often, while connect and response limits stay
  // generous.
  static AdbTimeouts quick_timeouts() { return {.connect = 2000ms, .receive = 100ms, .response = 1000ms}; }

  std::vector<testing::EmittedEvent> statuses() const { return events_.events_named("device-status"); }
  // The tests read the returned payload as the count-th status event, whose statusSequence equals
  // count.
  std::optional<nlohmann::ordered_json> wait_for_status(std::size_t count) {
    auto event = events_.wait_for_event("device-status", kEventWait, count);
    if (!event) return std::nullopt;
    return event->payload;
  }

  FakeAdbServer server_;
  testing::TempDir dir_;
  state::Guarded<config::AppConfig> config_;
  TrackerSlot tracker_state_;
  state::Guarded<StatusCache> cache_;
  testing::RecordingEventSink events_;
  // Binds references to the members above it; members are built in declaration order, so those
  // must stay declared first.
  DeviceStatusSources sources_{config_, tracker_state_, cache_, {}, events_};
  std::atomic<bool> install_{false};
  std::atomic<int> reaps_{0};
  std::atomic<int> config_path_calls_{0};
  // Counts path lookups, which the tests use as the number of config writes.
  config::ConfigWriter config_writer_{config_, [this]() -> std::expected<std::filesystem::path, std::string> {
                                        ++config_path_calls_;
                                        return dir_ / "config.json";
                                      }};
  // Its token is the program-wide stop passed to the tracker.
  std::stop_source program_stop_;
  std::optional<DeviceTracker> tracker_;  // last: stopped before the rest goes
};

// The sequence rises once per emitted event. Event 2 is the empty list, so the repeated empty list
// emits nothing and event 3 is the list after it.
TEST_F(DeviceTrackerTest, ANotifiedListMakesTheConfiguredDeviceIdle) {
  auto stream = std::make_shared<FakeAdbStream>();
  server_.on("host:version", version("0029"));
  server_.on("host:track-devices", subscription("R58M\tdevice\n", stream));
  start();
  ASSERT_TRUE(stream->wait_attached(1, kEventWait));

  const auto status = wait_for_status(1);
  ASSERT_TRUE(status);
  EXPECT_EQ((*status)["statuses"]["dev-1"], "idle");
  EXPECT_EQ((*status)["probed"], true);

  stream->send(FakeAdbServer::frame(""));
  const auto gone = wait_for_status(2);
  ASSERT_TRUE(gone);
  EXPECT_EQ((*gone)["statuses"]["dev-1"], "offline");
  EXPECT_EQ((*gone)["statusSequence"], 2);
  // The same list again changes nothing and sends nothing: the next status is the one of the list after it.
  stream->send(FakeAdbServer::frame(""));
  stream->send(FakeAdbServer::frame("R58M\tdevice\n"));
  const auto back = wait_for_status(3);
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)["statuses"]["dev-1"], "idle");
  EXPECT_EQ((*back)["statusSequence"], 3);
}

TEST_F(DeviceTrackerTest, AChangeReadFirstByTheLocalControlServiceStillReachesTheInterfaceOnce) {
  auto stream = std::make_shared<FakeAdbStream>();
  server_.on("host:version", version("0029"));
  server_.on("host:track-devices", subscription("R58M\tdevice\n", stream));
  start();
  ASSERT_TRUE(stream->wait_attached(1, kEventWait));
  ASSERT_TRUE(wait_for_status(1));

  // A device-list edit lands, and before anything emits, the local control service reads the state.
  config_.with([](config::AppConfig& settings) { settings.deviceList.revision = 9; });
  // The peek takes sequence 2 for the pending revision change. The tracker's next event must reuse
  // that number rather than skip or repeat the change.
  EXPECT_EQ(peek_device_status(sources_).statusSequence, 2u);
  // The next list from the server changes no status of its own; the change is still delivered.
  stream->send(FakeAdbServer::frame("R58M\tdevice\n"));
  const auto delivered = wait_for_status(2);
  ASSERT_TRUE(delivered);
  EXPECT_EQ((*delivered)["statusSequence"], 2);
  EXPECT_EQ((*delivered)["deviceList"]["revision"], 9);
  // The same list again sends nothing: the next status is the one of the list after it.
  stream->send(FakeAdbServer::frame("R58M\tdevice\n"));
  stream->send(FakeAdbServer::frame(""));
  const auto next = wait_for_status(3);
  ASSERT_TRUE(next);
  EXPECT_EQ((*next)["statuses"]["dev-1"], "offline") << "the change was delivered twice";
}

// Both a too-old and an unreadable version fail the probe and are retried. Seven arrivals give six
// gaps of at least 100, 200, 300, 400, 500 and 500 ms, and no subscription is ever attempted.
TEST_F(DeviceTrackerTest, RefusedVersionsAreRetriedAfterGrowingPauses) {
  struct Case {
    std::string answer;
    std::string error;
  };
  const Case cases[] = {
      {"001e", "adb 服务端协议版本过旧（001e）"},
      {"zz", "adb 服务端返回的协议版本无法解析：\"zz\""},
  };
  // Each case gets its own server, cache, slot and sink, so arrivals and events start empty; only
  // config_ is shared.
  for (const Case& c : cases) {
    FakeAdbServer server;
    server.on("host:version", version(c.answer));
    state::Guarded<StatusCache> cache;
    TrackerSlot tracker_state;
    testing::RecordingEventSink events;
    DeviceStatusSources sources{config_, tracker_state, cache, {}, events};
    DeviceTrackerLinks links{.statuses = sources, .timings = quick_timings()};
    links.access.env = testing::adb_server_env(server.port());
    links.access.timeouts = quick_timeouts();
    DeviceTracker tracker(std::move(links), {});

    ASSERT_TRUE(eventually([&] { return server.arrivals("host:version").size() >= 7; }, 10s)) << c.answer;
    tracker.stop();
    const auto arrivals = server.arrivals("host:version");
    const std::chrono::milliseconds pauses[] = {100ms, 200ms, 300ms, 400ms, 500ms, 500ms};
    for (std::size_t i = 0; i < std::size(pauses); ++i) {
      EXPECT_GE(arrivals[i + 1] - arrivals[i], pauses[i]) << c.answer << " attempt " << i + 2;
    }
    EXPECT_TRUE(server.arrivals("host:track-devices").empty());
    // One event: the failures after the first repeat the same payload.
    const auto sent = events.events_named("device-status");
    ASSERT_EQ(sent.size(), 1u) << c.answer;
    EXPECT_EQ(sent[0].payload["error"]["code"], "device.statusProbeFailed");
    EXPECT_EQ(sent[0].payload["error"]["detail"], c.error);
    EXPECT_EQ(sent[0].payload["probed"], false);
  }
}

// On the first list, dev-2's network serial is cleared, logged and saved, taking revision 4 to 5.
// Both USB devices then lack an id, so no fill happens. After dev-2 gets "R9", the next list
// leaves "R58M" unclaimed and it goes to dev-1, taking revision 5 to 6. That makes two writes, and
// the repeated list adds none.
TEST_F(DeviceTrackerTest, TheOneUnclaimedSerialIsSavedOnceForTheUsbDeviceWithoutOne) {
  const testing::LogCapture capture;
  config_.with([](config::AppConfig& settings) {
    settings.devices = {usb("dev-1", "Phone", ""), usb("dev-2", "Old", "192.168.1.5:5555")};
    settings.deviceList.manualOrder = {"dev-1", "dev-2"};
    settings.deviceList.revision = 4;
  });
  auto stream = std::make_shared<FakeAdbStream>();
  server_.on("host:version", version("0029"));
  server_.on("host:track-devices", subscription("R58M\tdevice\n", stream));
  start();
  ASSERT_TRUE(stream->wait_attached(1, kEventWait));

  const auto status = wait_for_status(1);
  ASSERT_TRUE(status);
  // The device with the network serial lost it, so two USB devices lack an id and nothing is filled yet.
  EXPECT_EQ((*status)["devices"][1]["serial"], "");
  EXPECT_EQ((*status)["statuses"]["dev-1"], "offline");
  EXPECT_EQ((*status)["deviceList"]["revision"], 5);

  // Once one of them has its serial, the other gets the unclaimed one.
  config_.with([](config::AppConfig& settings) { settings.devices[1].serial = "R9"; });
  stream->send(FakeAdbServer::frame("R58M\tdevice\nR9\tdevice\n"));
  ASSERT_TRUE(eventually([&] { return config_.copy().devices[0].serial == "R58M"; }));
  ASSERT_TRUE(wait_for_status(2));
  // The same list once more: nothing left to repair, nothing written. The list after it, which has
  // nothing to repair either, shows that it has been handled.
  stream->send(FakeAdbServer::frame("R58M\tdevice\nR9\tdevice\n"));
  stream->send(FakeAdbServer::frame("R58M\tdevice\n"));
  // dev-2 turning offline proves the repeated list before it was handled, without a fixed sleep.
  ASSERT_TRUE(eventually([&] { return statuses().back().payload["statuses"]["dev-2"] == "offline"; }));

  const auto saved = config::read_config_file(dir_ / "config.json");
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(saved->devices[0].serial, "R58M");
  EXPECT_EQ(saved->deviceList.revision, 6);
  EXPECT_EQ(config_path_calls_.load(), 2) << "one write per repair, none for the list that changed nothing";
  EXPECT_EQ(statuses().back().payload["statuses"]["dev-1"], "idle");
  EXPECT_THAT(capture.text(), HasSubstr("[INFO] [device] 清除 USB 设备「Old」上的无线连接标识：192.168.1.5:5555"));
  EXPECT_THAT(capture.text(), HasSubstr("[INFO] [device] 探测补全连接标识：「Phone」→ R58M"));
}

// "R9" is unauthorized, so not-ready is nonzero and the fill is refused: nothing is written and
// the file is never created.
TEST_F(DeviceTrackerTest, NoSerialIsFilledWhileAnAttachedPhoneIsUnauthorized) {
  config_.with([](config::AppConfig& settings) { settings.devices = {usb("dev-1", "Phone", "")}; });
  auto stream = std::make_shared<FakeAdbStream>();
  server_.on("host:version", version("0029"));
  server_.on("host:track-devices", subscription("R58M\tdevice\nR9\tunauthorized\n", stream));
  start();
  ASSERT_TRUE(wait_for_status(1));
  EXPECT_EQ(config_.copy().devices[0].serial, "");
  EXPECT_EQ(config_path_calls_.load(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "config.json"));
}

// The first 6 bytes are the 4-byte header and 2 payload bytes, so nothing is emitted until the
// rest arrives. Two frames in one segment give two events in order: event 3 has both devices idle,
// and event 4 has only "R9".
TEST_F(DeviceTrackerTest, AFrameSplitAcrossSegmentsIsHandledOnceAndMergedFramesInOrder) {
  config_.with([](config::AppConfig& settings) {
    settings.devices = {usb("dev-1", "Phone", "R58M"), usb("dev-2", "Tablet", "R9")};
  });
  auto stream = std::make_shared<FakeAdbStream>();
  server_.on("host:version", version("0029"));
  server_.on("host:track-devices", subscription("", stream));
  start();
  ASSERT_TRUE(stream->wait_attached(1, kEventWait));
  ASSERT_TRUE(wait_for_status(1));

  const std::string frame = FakeAdbServer::frame("R58M\tdevice\n");
  stream->send(frame.substr(0, 6));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(statuses().size(), 1u) << "half a frame changes nothing";
  stream->send(frame.substr(6));
  const auto whole = wait_for_status(2);
  ASSERT_TRUE(whole);
  EXPECT_EQ((*whole)["statuses"]["dev-1"], "idle");

  stream->send(FakeAdbServer::frame("R58M\tdevice\nR9\tdevice\n") + FakeAdbServer::frame("R9\tdevice\n"));
  const auto last = wait_for_status(4);
  ASSERT_TRUE(last);
  EXPECT_EQ(statuses()[2].payload["statuses"]["dev-2"], "idle");
  EXPECT_EQ(statuses()[2].payload["statuses"]["dev-1"], "idle");
  EXPECT_EQ((*last)["statuses"]["dev-1"], "offline");
  EXPECT_EQ((*last)["statuses"]["dev-2"], "idle");
}

// The script ends after one list, so the server closes the subscription. That is reported as a
// failure with stale set while the last statuses stay, and a new subscription follows.
TEST_F(DeviceTrackerTest, AClosedSubscriptionIsAFailureFollowedByANewOne) {
  server_.on("host:version", version("0029"));
  server_.on("host:track-devices",
             {FakeAdbStep::send("OKAY"), FakeAdbStep::send(FakeAdbServer::frame("R58M\tdevice\n"))});
  start();
  const auto failed = wait_for_status(2);
  ASSERT_TRUE(failed);
  EXPECT_EQ((*failed)["error"]["detail"], "adb 服务端关闭了订阅连接");
  EXPECT_EQ((*failed)["stale"], true);
  EXPECT_EQ((*failed)["statuses"]["dev-1"], "idle") << "the last list stays in force";
  ASSERT_TRUE(eventually([&] { return server_.arrivals("host:track-devices").size() >= 2; }));
}

TEST_F(DeviceTrackerTest, AnInstallEndsTheSubscriptionAndHoldsTheLoopUntilItIsOver) {
  auto stream = std::make_shared<FakeAdbStream>();
  server_.on("host:version", version("0029"));
  server_.on("host:track-devices", subscription("R58M\tdevice\n", stream));
  // The production pace: silence is noticed after 500 ms.
  start(TrackerTimings{}, AdbTimeouts{});
  ASSERT_TRUE(stream->wait_attached(1, kEventWait));
  ASSERT_TRUE(wait_for_status(1));

  install_ = true;
  ASSERT_TRUE(eventually([&] { return stream->attached() == 0; })) << "the loop left the subscription";
  const std::size_t requests = server_.requests().size();
  const int reaps = reaps_.load();
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(server_.requests().size(), requests) << "no adb traffic during the install";
  EXPECT_EQ(reaps_.load(), reaps) << "nothing reaped during the install";

  install_ = false;
  ASSERT_TRUE(stream->wait_attached(2, kEventWait)) << "tracking resumes at once";
}

// Reaping happens once per tick whether the server is silent or sends a frame every 20 ms, well
// inside the 100 ms tick, so traffic cannot starve it.
TEST_F(DeviceTrackerTest, EndedSessionsAreReapedEveryTickWhileTheServerIsSilentOrBusy) {
  auto stream = std::make_shared<FakeAdbStream>();
  server_.on("host:version", version("0029"));
  server_.on("host:track-devices", subscription("", stream));
  start();
  ASSERT_TRUE(stream->wait_attached(1, kEventWait));
  ASSERT_TRUE(wait_for_status(1));
  const int before = reaps_.load();
  EXPECT_TRUE(eventually([&] { return reaps_.load() - before >= 2; }, 10s)) << "a silent server";

  // A server that never stays silent for a whole tick still leaves room for the reaping.
  const int busy_before = reaps_.load();
  const auto deadline = Clock::now() + 10s;
  for (int i = 0; reaps_.load() - busy_before < 2 && Clock::now() < deadline; ++i) {
    stream->send(FakeAdbServer::frame(i % 2 == 0 ? "R58M\tdevice\n" : ""));
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_GE(reaps_.load() - busy_before, 2) << "a busy server";
}

TEST_F(DeviceTrackerTest, StoppingEndsTheLoopWhileItWaitsOrReads) {
  // Waiting for a retry an hour away.
  server_.on("host:version", version("001e"));
  TrackerTimings hour_pauses;
  // Every back-off pause is an hour, so a stop that waited the pause out would fail the next
  // check.
  hour_pauses.back_off.fill(1h);
  start(hour_pauses, quick_timeouts());
  ASSERT_TRUE(wait_for_status(1));
  const auto began = Clock::now();
  tracker_->stop();
  // Only catches a stop that waits out the pause; far above any scheduling delay.
  EXPECT_LT(Clock::now() - began, 1min);

  // Reading a subscription, stopped through the program's stop signal.
  auto stream = std::make_shared<FakeAdbStream>();
  FakeAdbServer server;
  server.on("host:version", version("0029"));
  server.on("host:track-devices", subscription("", stream));
  state::Guarded<StatusCache> cache;
  DeviceStatusSources sources{config_, tracker_state_, cache, {}, events_};
  DeviceTrackerLinks links{.statuses = sources, .timings = TrackerTimings{}};
  links.access.env = testing::adb_server_env(server.port());
  std::stop_source program;
  // Stopped only through the program's stop source; destroying it at scope end joins nothing
  // further once it has detached.
  DeviceTracker reading(std::move(links), program.get_token());
  ASSERT_TRUE(stream->wait_attached(1, kEventWait));
  program.request_stop();
  EXPECT_TRUE(eventually([&] { return stream->attached() == 0; }, 5s));
}

}  // namespace
}  // namespace vantrel::device
