/*
 * Tests the wireless port sweep. sweep_candidates lists the other hosts of the local /24, and
 * probe_sweep_candidates tries one port on each candidate with a pool of workers. That probing is
 * bounded by the worker limit, a probe window, a cancel flag and a stop token. scan_wireless_ports
 * joins these steps: local address, probing, the runtime check, one adb connect per hit, the
 * server's device list, and marking registered devices. The tests run on 127.0.0.x with loopback
 * listeners, a fake adb program that records its runs, and a fake adb server.
 */
#include "device/subnet_sweep.hpp"

#include <array>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/logger.hpp"
#include "support/fake_adb_server.hpp"
#include "support/fake_scrcpy.hpp"
#include "support/log_capture.hpp"
#include "support/log_lines.hpp"
#include "support/loopback_listener.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::device {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using testing::FakeAdbServer;
using testing::FakeAdbStep;

Ipv4Address loopback(std::uint8_t last) { return Ipv4Address{{127, 0, 0, last}}; }

// The counter is an int so a range ending at 255 cannot wrap a uint8_t and loop forever.
std::vector<Ipv4Address> loopback_range(std::uint8_t first, std::uint8_t last) {
  std::vector<Ipv4Address> addresses;
  for (int byte = first; byte <= last; ++byte) addresses.push_back(loopback(static_cast<std::uint8_t>(byte)));
  return addresses;
}

// ---- candidates ----

TEST(SubnetSweep, CandidatesAreTheOtherHostsOfTheLocalSlash24) {
  // For .37 the candidates are .1 to .254 without .37, which makes 253. Index 35 is .36 and index
  // 36 is .38 because .37 is skipped.
  const auto candidates = sweep_candidates(Ipv4Address{{192, 168, 1, 37}});
  ASSERT_EQ(candidates.size(), 253u);
  EXPECT_EQ(to_string(candidates.front()), "192.168.1.1");
  EXPECT_EQ(to_string(candidates[35]), "192.168.1.36");
  EXPECT_EQ(to_string(candidates[36]), "192.168.1.38");
  EXPECT_EQ(to_string(candidates.back()), "192.168.1.254");
  EXPECT_TRUE(std::is_sorted(candidates.begin(), candidates.end()));

  // A local .0 or .255 is never a candidate itself, so nothing is skipped and all 254 remain.
  EXPECT_EQ(sweep_candidates(Ipv4Address{{10, 1, 2, 0}}).size(), 254u);
  EXPECT_EQ(sweep_candidates(Ipv4Address{{10, 1, 2, 255}}).size(), 254u);
  EXPECT_FALSE(is_other_host(Ipv4Address{{10, 1, 2, 9}}, 9));
  EXPECT_TRUE(is_other_host(Ipv4Address{{10, 1, 2, 9}}, 10));
}

// ---- probing ----

TEST(SubnetSweep, ProbingFindsTheAddressesThatAcceptAscending) {
  // Hits come back ascending, whatever order the listeners were given in. The silent .5 must not
  // be reported.
  const std::array<std::uint8_t, 3> answering = {10, 3, 7};
  const std::array<std::uint8_t, 1> silent = {5};
  const auto listeners = testing::listeners_on_one_port(answering, silent);
  SweepSettings settings;
  settings.port = listeners.port;
  std::atomic<bool> cancel = false;

  const auto hits = probe_sweep_candidates(loopback_range(2, 12), settings, cancel);
  ASSERT_TRUE(hits.has_value()) << hits.error();
  EXPECT_EQ(*hits, (std::vector<Ipv4Address>{loopback(3), loopback(7), loopback(10)}));
}

// A probe that answers no without any traffic and records who asked for what.
struct RecordingProbe {
  // The mutex guards every field below except cost, because the probe runs on several workers at
  // once.
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::map<Ipv4Address, int> attempts;
  int total = 0;
  int after_cancel = 0;
  std::atomic<bool>* cancel = nullptr;
  // total is at least 1 after its increment, so -1 never sets the cancel.
  int cancel_at = -1;
  std::chrono::milliseconds cost{1};

  PortProbe probe() {
    return [this](const Ipv4Address& address, std::uint16_t, std::chrono::milliseconds) {
      {
        std::lock_guard lock(mutex);
        if (cancel != nullptr && cancel->load()) ++after_cancel;
        threads.insert(std::this_thread::get_id());
        ++attempts[address];
        // The cancel is set inside the attempt that reaches cancel_at, after after_cancel was
        // checked. That attempt is therefore not counted as late.
        if (++total == cancel_at) cancel->store(true);
      }
      // The sleep happens outside the lock, so workers really overlap.
      std::this_thread::sleep_for(cost);
      return false;
    };
  }
};

TEST(SubnetSweep, NeverMoreWorkersThanAllowedAndEveryAddressOnce) {
  const auto candidates = sweep_candidates(loopback(1));
  for (const std::size_t wanted : {std::size_t{4}, std::size_t{32}, std::size_t{100}}) {
    RecordingProbe recorder;
    SweepSettings settings;
    settings.workers = wanted;
    settings.probe = recorder.probe();
    std::atomic<bool> cancel = false;
    ASSERT_TRUE(probe_sweep_candidates(candidates, settings, cancel).has_value());
    EXPECT_LE(recorder.threads.size(), std::min<std::size_t>(wanted, kMaxSweepWorkers)) << wanted;
    EXPECT_EQ(recorder.attempts.size(), candidates.size());
    for (const auto& [address, count] : recorder.attempts) EXPECT_EQ(count, 1) << to_string(address);
  }
}

// The cancel comes on attempt 10. Each of the 4 workers may already be inside one more attempt, so
// the test allows at most 4 late attempts and 14 in total.
TEST(SubnetSweep, CancelEndsProbingWithinOneAttemptPerWorker) {
  RecordingProbe recorder;
  std::atomic<bool> cancel = false;
  recorder.cancel = &cancel;
  recorder.cancel_at = 10;
  recorder.cost = 5ms;
  SweepSettings settings;
  settings.workers = 4;
  settings.probe = recorder.probe();

  ASSERT_TRUE(probe_sweep_candidates(sweep_candidates(loopback(1)), settings, cancel).has_value());
  EXPECT_LE(recorder.after_cancel, 4);
  EXPECT_LE(recorder.total, 10 + 4);
}

TEST(SubnetSweep, DeadlineLeavesTheRestUntried) {
  RecordingProbe recorder;
  recorder.cost = 50ms;
  SweepSettings settings;
  settings.workers = 4;
  settings.probe_window = 200ms;
  settings.probe = recorder.probe();
  std::atomic<bool> cancel = false;

  ASSERT_TRUE(probe_sweep_candidates(sweep_candidates(loopback(1)), settings, cancel).has_value());
  // Each attempt takes at least 50 ms, so a worker starts at most 200 / 50 + 1 of them.
  EXPECT_LE(recorder.total, 4 * 5);
}

// The stop is requested before the call, so no probe may run.
TEST(SubnetSweep, StopRequestEndsProbing) {
  RecordingProbe recorder;
  std::stop_source stop;
  stop.request_stop();
  SweepSettings settings;
  settings.probe = recorder.probe();
  std::atomic<bool> cancel = false;
  ASSERT_TRUE(probe_sweep_candidates(sweep_candidates(loopback(1)), settings, cancel, stop.get_token()).has_value());
  EXPECT_EQ(recorder.total, 0);
}

// ---- the whole sweep: loopback listeners, a fake adb and a fake adb server ----

class WholeSweep : public ::testing::Test {
 protected:
  void SetUp() override { testing::process_log_dir(); }

  // The runtime's adb records its runs; connecting to `refused` fails.
  void install_adb(std::uint16_t port, std::uint8_t refused) {
    // The fake adb answers a connect to 127.0.0.{refused}:{port} with the stderr line and exit 1,
    // and prints "connected" for any other target. Passing 0 refuses nothing, since .0 is never a
    // candidate.
    testing::install_fake_program(
        runtime.path(), "adb",
        {{"record", record.string()},
         {"modes", {{fmt::format("127.0.0.{}:{}", refused, port),
                     {{"stderr", {"failed to connect to 127.0.0.x"}}, {"exitCode", 1}}}}},
         {"default", {{"stdout", {"connected"}}}}});
  }

  // The local address is fixed at 127.0.0.1. Each runtime check and each status refresh is
  // counted, and adb server access goes to the fake server.
  SubnetSweep sweep_with(std::uint16_t port) {
    SubnetSweep sweep;
    sweep.local_address = [] { return std::optional(loopback(1)); };
    sweep.settings.port = port;
    sweep.runtime_ready = [this]() -> std::expected<std::filesystem::path, config::UserError> {
      ++runtime_checks;
      return runtime.path();
    };
    sweep.adb_server.env = testing::adb_server_env(adb_server.port());
    sweep.refresh_device_status = [this] { ++refreshes; };
    return sweep;
  }

  // Every recorded run must be "connect <target>" with the fake server's environment. The targets
  // are returned in run order.
  std::vector<std::string> connected_targets() const {
    std::vector<std::string> targets;
    for (const auto& run : testing::read_fake_runs(record)) {
      EXPECT_EQ(run["argv"].size(), 2u);
      EXPECT_EQ(run["argv"][0], "connect");
      // Exactly the environment the program resolved at start, whatever the process holds now.
      EXPECT_EQ(run["env"], nlohmann::json(testing::adb_server_env(adb_server.port()).variables()));
      targets.push_back(run["argv"][1].get<std::string>());
    }
    return targets;
  }

  testing::TempDir runtime;
  testing::TempDir scratch;
  std::filesystem::path record = scratch / "adb-runs.jsonl";
  FakeAdbServer adb_server;
  state::Guarded<config::AppConfig> config;
  int runtime_checks = 0;
  int refreshes = 0;
};

// .9, .10 and .20 accept and .30 is silent. Connecting to .20 is refused.
TEST_F(WholeSweep, ConnectsEveryHitAndAnswersTheOnesAdbListsOnline) {
  const std::array<std::uint8_t, 3> answering = {9, 10, 20};
  const std::array<std::uint8_t, 1> silent = {30};
  const auto listeners = testing::listeners_on_one_port(answering, silent);
  const std::uint16_t port = listeners.port;
  install_adb(port, 20);
  // .20 is listed offline and .40 is listed online but was never a hit. Only .9 and .10 qualify.
  adb_server.on("host:devices", {FakeAdbStep::send(FakeAdbServer::okay(
                                    fmt::format("127.0.0.9:{0}\tdevice\n127.0.0.10:{0}\tdevice\n"
                                                "127.0.0.20:{0}\toffline\n127.0.0.40:{0}\tdevice\n",
                                                port)))});
  config.with([](config::AppConfig& c) {
    config::Device device;
    device.id = "tablet";
    device.kind = "wifi";
    device.ip = "127.0.0.9";
    // A different port from the hit's port, yet .9 is still marked registered.
    device.port = 41000;
    c.devices.push_back(device);
  });
  // A cancel sent while no search ran does not reach this sweep.
  WirelessScanCancel cancel;
  cancel.cancel_running();

  const auto devices = scan_wireless_ports(sweep_with(port), config, cancel);

  ASSERT_TRUE(devices.has_value()) << devices.error().code;
  // ".10" sorts before ".9" as text.
  EXPECT_EQ(nlohmann::ordered_json(*devices).dump(),
            fmt::format(R"([{{"ip":"127.0.0.10","port":{0},"connectionId":"127.0.0.10:{0}","registered":false,)"
                        R"("source":"sweep"}},{{"ip":"127.0.0.9","port":{0},"connectionId":"127.0.0.9:{0}",)"
                        R"("registered":true,"source":"sweep"}}])",
                        port));
  // All three hits are connected, including the one adb refuses.
  EXPECT_EQ(connected_targets(), (std::vector<std::string>{fmt::format("127.0.0.9:{}", port),
                                                           fmt::format("127.0.0.10:{}", port),
                                                           fmt::format("127.0.0.20:{}", port)}));
  EXPECT_EQ(refreshes, 1);

  const auto lines = testing::logged_lines(testing::process_log_dir());
  // The log lines record the start with 253 addresses, the connected hit, the refused hit with
  // adb's stderr, and a closing line counting 2 devices.
  EXPECT_THAT(lines, Contains(fmt::format("[INFO] [device] 本机出口 IPv4 为 127.0.0.1，开始扫描 253 个地址的 {} 端口", port)));
  EXPECT_THAT(lines, Contains(fmt::format("[INFO] [device] 端口扫描命中并已发起连接：127.0.0.9:{}", port)));
  EXPECT_THAT(lines, Contains(fmt::format("[WARN] [device] 端口扫描命中但连接失败（127.0.0.20:{}）：failed to connect to "
                                          "127.0.0.x",
                                          port)));
  EXPECT_THAT(lines, Contains("[INFO] [device] 端口扫描结束：2 台可连接"));
}

TEST_F(WholeSweep, NoHitEndsBeforeAnyRuntimeCheckOrAdbCall) {
  const auto listeners = testing::listeners_on_one_port({});
  WirelessScanCancel cancel;

  // With no hits the scan returns before checking the runtime, asking the server or refreshing
  // status.
  const auto devices = scan_wireless_ports(sweep_with(listeners.port), config, cancel);

  ASSERT_TRUE(devices.has_value());
  EXPECT_TRUE(devices->empty());
  EXPECT_EQ(runtime_checks, 0);
  EXPECT_EQ(refreshes, 0);
  EXPECT_TRUE(adb_server.requests().empty());
  EXPECT_THAT(testing::logged_lines(testing::process_log_dir()), Contains("[INFO] [device] 端口扫描结束：没有探测到可连的端口"));
}

TEST_F(WholeSweep, IncompleteRuntimeIsTheAnswerAndNothingIsConnected) {
  const std::array<std::uint8_t, 1> answering = {9};
  const auto listeners = testing::listeners_on_one_port(answering);
  install_adb(listeners.port, 0);
  SubnetSweep sweep = sweep_with(listeners.port);
  const config::UserError not_ready =
      config::user_error_with_detail(config::make_user_error("session.environmentNotReady"), "scrcpy");
  // The runtime error is returned exactly as given, and no connect or device listing happens.
  sweep.runtime_ready = [&]() -> std::expected<std::filesystem::path, config::UserError> {
    return std::unexpected(not_ready);
  };
  WirelessScanCancel cancel;

  const auto devices = scan_wireless_ports(sweep, config, cancel);

  ASSERT_FALSE(devices.has_value());
  EXPECT_EQ(devices.error(), not_ready);
  EXPECT_TRUE(connected_targets().empty());
  EXPECT_TRUE(adb_server.requests().empty());
}

TEST_F(WholeSweep, WithoutALocalAddressTheSweepIsUnavailable) {
  // kSweepPort only fills the setting, since nothing is probed without a local address.
  SubnetSweep sweep = sweep_with(kSweepPort);
  sweep.local_address = [] { return std::optional<Ipv4Address>{}; };
  WirelessScanCancel cancel;

  const auto devices = scan_wireless_ports(sweep, config, cancel);

  ASSERT_FALSE(devices.has_value());
  // This is the error returned when no local address can be found.
  EXPECT_EQ(devices.error(), config::make_user_error("wireless.sweepUnavailable"));
}

TEST_F(WholeSweep, DeviceOnlineAlreadyIsAnsweredEvenWhenCancelStoppedTheConnects) {
  const std::uint16_t port = 5555;
  // Passing 0 refuses nothing.
  install_adb(port, 0);
  adb_server.on("host:devices", {FakeAdbStep::send(FakeAdbServer::okay("127.0.0.9:5555\tdevice\n"))});
  WirelessScanCancel cancel;
  SubnetSweep sweep = sweep_with(port);
  // No traffic: the probe answers for 127.0.0.9 and a cancel arrives with that answer.
  sweep.settings.probe = [&cancel](const Ipv4Address& address, std::uint16_t, std::chrono::milliseconds) {
    if (address != loopback(9)) return false;
    cancel.cancel_running();
    return true;
  };

  // The cancel stops the connect, but the device list is still read and .9, already online, is
  // answered. Status is refreshed once.
  const auto devices = scan_wireless_ports(sweep, config, cancel);

  ASSERT_TRUE(devices.has_value());
  ASSERT_EQ(devices->size(), 1u);
  EXPECT_EQ((*devices)[0].connectionId, "127.0.0.9:5555");
  EXPECT_TRUE(connected_targets().empty());
  EXPECT_EQ(refreshes, 1);
}

TEST(SubnetSweep, HitBecomesAnAdbServiceOnlyWhenListedOnline) {
  const std::set<std::string> online = {"127.0.0.9:5555", "R58M"};
  // The hit's IP also serves as the instance name. An address missing from the online set gives no
  // service.
  EXPECT_EQ(sweep_hit_device(loopback(9), 5555, online),
            (MdnsService{"127.0.0.9", MdnsServiceKind::Adb, "127.0.0.9", 5555}));
  EXPECT_EQ(sweep_hit_device(loopback(10), 5555, online), std::nullopt);
}

}  // namespace
}  // namespace vantrel::device
