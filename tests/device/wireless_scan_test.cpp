#include "device/wireless_scan.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/logger.hpp"
#include "support/fake_adb_server.hpp"
#include "support/log_capture.hpp"
#include "support/log_lines.hpp"
#include "support/paced_polling.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::device {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;
using testing::FakeAdbServer;
using testing::FakeAdbStep;

constexpr const char* kRequest = "host:mdns:services";

// The logger is process-wide and initialised once, so every test of this program logs here.
AdbServerAccess access_to(std::uint16_t port) {
  AdbServerAccess access;
  access.env = testing::adb_server_env(port);
  access.timeouts = {.connect = 2000ms, .receive = 100ms, .response = 1000ms};
  return access;
}

// Short windows that pass as the scan pauses: the rule does not depend on their length.
MdnsPolling short_window(std::chrono::milliseconds window = 600ms) { return testing::paced_polling(window, 50ms); }

std::string answer(std::string_view lines) { return FakeAdbServer::okay(lines); }

config::Device wifi_device(std::string ip, std::uint16_t port) {
  config::Device device;
  device.id = "dev-" + ip;
  device.alias = "tablet";
  device.kind = "wifi";
  device.ip = std::move(ip);
  device.port = port;
  return device;
}

TEST(WirelessScan, ListsConnectableDevicesGatheredOverPollsAndMarksRegisteredOnes) {
  const auto& logs = testing::process_log_dir();
  FakeAdbServer server;
  server.on(kRequest, {FakeAdbStep::send(answer("List of discovered mdns services\n"
                                                "a _adb-tls-connect._tcp 192.168.1.9:37001\n"
                                                "b _adb-tls-pairing._tcp 192.168.1.20:41000\n"))});
  server.on(kRequest, {FakeAdbStep::send(answer("c _adb._tcp 192.168.1.10:5555\n"
                                                "d _adb._tcp 192.168.1.9:37001\n"))});
  server.on(kRequest, {FakeAdbStep::send(answer(""))});
  state::Guarded<config::AppConfig> config;
  config.with([](config::AppConfig& c) { c.devices = {wifi_device(" 192.168.1.9 ", 5555)}; });
  WirelessScanCancel cancel;

  const WirelessScan scan = scan_wireless(access_to(server.port()), config, cancel, short_window());

  EXPECT_EQ(nlohmann::ordered_json(scan).dump(),
            R"({"devices":[)"
            R"({"ip":"192.168.1.10","port":5555,"connectionId":"192.168.1.10:5555","registered":false,"source":"mdns"},)"
            R"({"ip":"192.168.1.9","port":37001,"connectionId":"192.168.1.9:37001","registered":true,"source":"mdns"}],)"
            R"("mdnsError":null})");
  EXPECT_GE(server.requests().size(), 3u);
  const auto lines = testing::logged_lines(logs);
  EXPECT_THAT(lines, Contains("[INFO] [device] 开始扫描局域网无线设备（窗口 0.6 秒）"));
  EXPECT_THAT(lines, Contains("[INFO] [device] 扫描结束：发现 2 台设备"));
}

TEST(WirelessScan, ServerWithoutMdnsGivesTheFailureInsideTheAnswer) {
  const auto& logs = testing::process_log_dir();
  FakeAdbServer server;
  server.on(kRequest, {FakeAdbStep::send(FakeAdbServer::fail("unknown host service\nforged line"))});
  state::Guarded<config::AppConfig> config;
  WirelessScanCancel cancel;

  const WirelessScan scan = scan_wireless(access_to(server.port()), config, cancel, short_window(200ms));

  EXPECT_TRUE(scan.devices.empty());
  ASSERT_TRUE(scan.mdnsError.has_value());
  EXPECT_EQ(nlohmann::ordered_json(*scan.mdnsError).dump(),
            R"({"code":"wireless.mdnsFailed","detail":"adb 服务端拒绝了请求：unknown host service\nforged line"})");
  // The server's text cannot start a line of its own in the log.
  EXPECT_THAT(testing::logged_lines(logs),
              Contains("[WARN] [device] 多播发现不可用：adb 服务端拒绝了请求：unknown host service\\nforged line"));
}

TEST(WirelessScan, ALaterSuccessfulPollClearsEarlierFailures) {
  FakeAdbServer server;
  server.on(kRequest, {FakeAdbStep::send(FakeAdbServer::fail("busy"))});
  server.on(kRequest, {FakeAdbStep::send(answer("x _adb._tcp 10.0.0.3:5555\n"))});
  state::Guarded<config::AppConfig> config;
  WirelessScanCancel cancel;

  const WirelessScan scan = scan_wireless(access_to(server.port()), config, cancel, short_window());
  EXPECT_FALSE(scan.mdnsError.has_value());
  ASSERT_EQ(scan.devices.size(), 1u);
  EXPECT_EQ(scan.devices[0].connectionId, "10.0.0.3:5555");
}

TEST(WirelessScan, UnreachableServerFailsEveryPollWithTheConnectError) {
  const std::uint16_t port = testing::unused_loopback_port();
  WirelessScanCancel cancel;
  const auto targets = scan_pairing_targets(access_to(port), cancel, short_window(200ms));
  ASSERT_FALSE(targets.has_value());
  EXPECT_EQ(targets.error().code, "wireless.mdnsFailed");
  EXPECT_EQ(targets.error().detail,
            "无法连接 adb 服务端（127.0.0.1:" + std::to_string(port) + "）：Connection refused");
}

TEST(WirelessScan, PairingTargetsAreThePairingServicesLowerPortFirst) {
  FakeAdbServer server;
  server.on(kRequest, {FakeAdbStep::send(answer("p1 _adb-tls-pairing._tcp 192.168.1.5:41000\n"
                                                "c1 _adb-tls-connect._tcp 192.168.1.5:37000\n"
                                                "p2 _adb-tls-pairing._tcp 192.168.1.5:39000\n"))});
  WirelessScanCancel cancel;

  const auto targets = scan_pairing_targets(access_to(server.port()), cancel, short_window(200ms));
  ASSERT_TRUE(targets.has_value()) << targets.error().detail.value_or("");
  EXPECT_EQ(nlohmann::ordered_json(*targets).dump(),
            R"([{"ip":"192.168.1.5","port":39000,"connectionId":"192.168.1.5:39000"},)"
            R"({"ip":"192.168.1.5","port":41000,"connectionId":"192.168.1.5:41000"}])");
}

TEST(WirelessScan, CancelDuringTheFirstPollEndsTheScanWithItsFindings) {
  FakeAdbServer server;
  // The first poll's answer goes out only once the cancel has been sent, so the cancel comes while that
  // poll waits, however the threads are scheduled; nor may the response limit end that wait first.
  auto first_answer = std::make_shared<testing::FakeAdbStream>();
  server.on(kRequest, {FakeAdbStep::serve(first_answer)});
  state::Guarded<config::AppConfig> config;
  WirelessScanCancel cancel;
  AdbServerAccess access = access_to(server.port());
  access.timeouts.response = 60s;

  std::atomic<bool> polled{false};
  std::jthread canceller([&] {
    polled = first_answer->wait_attached(1, 20s);
    cancel.cancel_running();
    first_answer->send(answer("x _adb._tcp 10.0.0.4:5555\n"));
    first_answer->close();
  });
  // A window of many polls: only the cancel can end it after the first.
  const WirelessScan scan = scan_wireless(access, config, cancel, short_window(60s));
  EXPECT_TRUE(polled);
  EXPECT_FALSE(scan.mdnsError.has_value());
  ASSERT_EQ(scan.devices.size(), 1u);
  EXPECT_EQ(scan.devices[0].ip, "10.0.0.4");
  EXPECT_EQ(server.requests().size(), 1u);
}

// The page cancels a scan and, its dialog opened again, starts the next before the first has seen the
// cancel: the first still ends after the poll it is in, and the second runs its whole window.
TEST(WirelessScan, AScanCancelledJustBeforeTheNextStartsStaysCancelled) {
  FakeAdbServer server;
  server.on(kRequest, {FakeAdbStep::send(answer("x _adb._tcp 10.0.0.4:5555\n"))});
  state::Guarded<config::AppConfig> config;
  WirelessScanCancel cancel;

  // Clocks that move only when their scan pauses; the first scan's window is far longer than the test.
  std::chrono::steady_clock::time_point first_now{};
  std::chrono::steady_clock::time_point second_now{};
  int first_pauses = 0;
  int second_pauses = 0;
  std::optional<WirelessScan> second;
  MdnsPolling second_polling;
  second_polling.window = 1s;
  second_polling.clock.now = [&] { return second_now; };
  second_polling.clock.pause = [&](std::chrono::milliseconds pause, std::stop_token) {
    ++second_pauses;
    second_now += pause;
  };
  MdnsPolling first_polling;
  first_polling.window = 1h;
  first_polling.clock.now = [&] { return first_now; };
  first_polling.clock.pause = [&](std::chrono::milliseconds pause, std::stop_token) {
    if (++first_pauses == 1) {
      cancel.cancel_running();
      second = scan_wireless(access_to(server.port()), config, cancel, second_polling);
    }
    first_now += pause;
  };

  const WirelessScan first = scan_wireless(access_to(server.port()), config, cancel, first_polling);

  EXPECT_EQ(first_pauses, 1) << "the cancelled scan polled on after the next one started";
  ASSERT_EQ(first.devices.size(), 1u);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second_pauses, 4) << "the new scan runs its own window";
  EXPECT_EQ(second->devices.size(), 1u);
}

TEST(WirelessScan, ACancelSentWhileNothingRanDoesNotShortenTheNextScan) {
  FakeAdbServer server;
  server.on(kRequest, {FakeAdbStep::send(answer(""))});
  WirelessScanCancel cancel;
  cancel.cancel_running();
  const auto targets = scan_pairing_targets(access_to(server.port()), cancel, short_window(300ms));
  ASSERT_TRUE(targets.has_value());
  EXPECT_GE(server.requests().size(), 2u);
}

}  // namespace
}  // namespace vantrel::device
