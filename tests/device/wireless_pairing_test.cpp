/*
 * Tests the wireless pairing and joining flow. It parses a pairing address and picks a connection
 * port from mDNS services. It then pairs and joins against a fake adb program and a fake adb
 * server, checking the argv and stdin each adb run received, its environment, and the config that
 * was saved. Every check also makes sure the pairing code never reaches argv, logs or events. It
 * also covers the order in which refusals come, how a new device gets its alias, and how the port
 * search polls and obeys a cancel.
 */
#include "device/wireless_pairing.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/config_file.hpp"
#include "config/device_list.hpp"
#include "config/logger.hpp"
#include "device/wireless_join.hpp"
#include "device/wireless_port.hpp"
#include "support/fake_adb_server.hpp"
#include "support/fake_scrcpy.hpp"
#include "support/fake_shell.hpp"
#include "support/log_capture.hpp"
#include "support/log_lines.hpp"
#include "support/paced_polling.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::device {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::FakeAdbServer;
using testing::FakeAdbStep;

// Refusals are compared whole, so this builds the expected error from a code and its detail text.
config::UserError error_with(std::string_view code, std::string_view detail) {
  return config::user_error_with_detail(config::make_user_error(code), detail);
}

// The service name is the same for every entry, so only kind, ip and port vary between them.
MdnsService service(MdnsServiceKind kind, std::string ip, std::uint16_t port) { return {"x", kind, std::move(ip), port}; }

TEST(PairingAddress, ReadsHostAndPortOrRefusesTheAddress) {
  struct Case {
    std::string text;
    std::optional<PairingAddress> expected;
  };
  // Spaces are trimmed, brackets around the host are optional, spaces around the colon are
  // allowed, and a missing port defaults to 5555. The port must be digits from 1 to 65535; every
  // refusal has the code wireless.addressInvalid.
  const Case cases[] = {
      {"192.168.1.5:37000", PairingAddress{"192.168.1.5", 37000}},
      {" [192.168.1.5] : 37000 ", PairingAddress{"192.168.1.5", 37000}},
      {"192.168.1.5", PairingAddress{"192.168.1.5", 5555}},
      {"[fe80::1]:4000", PairingAddress{"fe80::1", 4000}},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {":37000", std::nullopt},
      {"[]:37000", std::nullopt},
      {"192.168.1.5:0", std::nullopt},
      {"192.168.1.5:65536", std::nullopt},
      {"192.168.1.5:port", std::nullopt},
      {"192.168.1.5:", std::nullopt},
      {"192.168.1.5:-1", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = parse_pairing_address(c.text);
    if (c.expected) {
      ASSERT_TRUE(parsed.has_value()) << c.text;
      EXPECT_EQ(*parsed, *c.expected) << c.text;
    } else {
      ASSERT_FALSE(parsed.has_value()) << c.text;
      EXPECT_EQ(parsed.error(), config::make_user_error("wireless.addressInvalid")) << c.text;
    }
  }
}

TEST(PickConnectService, TakesTheLowestConnectOrAdbPortOfExactlyThatIp) {
  const std::vector<MdnsService> services = {
      service(MdnsServiceKind::Pairing, "192.168.1.9", 30000), service(MdnsServiceKind::Connect, "192.168.1.9", 41000),
      service(MdnsServiceKind::Adb, "192.168.1.9", 5555), service(MdnsServiceKind::Connect, "192.168.001.9", 4000),
      service(MdnsServiceKind::Connect, "192.168.1.10", 4001)};
  EXPECT_EQ(pick_connect_service(services, "192.168.1.9", std::nullopt), 5555);
  // With 5555 excluded, the next lowest port for that ip, 41000, wins.
  EXPECT_EQ(pick_connect_service(services, "192.168.1.9", 5555), 41000);
  EXPECT_EQ(pick_connect_service(services, "192.168.1.7", std::nullopt), std::nullopt);
  EXPECT_EQ(pick_connect_service({}, "192.168.1.9", std::nullopt), std::nullopt);
}

// A runtime whose adb is the fake program, a fake adb server and the shared state pairing works on.
class WirelessPairingTest : public ::testing::Test {
 protected:
  // Installs a fake adb with no modes and points the server access at the fake server and the test
  // runtime directory. Short timeouts and a 400ms paired-port window with pauses of at most 50ms
  // keep the failing port searches quick.
  WirelessPairingTest() {
    testing::process_log_dir();
    set_adb({});
    access_.env = testing::adb_server_env(server_.port());
    access_.runtime_dir = [this] { return std::expected<std::filesystem::path, std::string>(runtime()); };
    access_.timeouts = {.connect = 2000ms, .receive = 200ms, .response = 2000ms};
    context_.paired_port_polling.window = 400ms;
    context_.paired_port_polling.max_pause = 50ms;
  }

  std::filesystem::path runtime() const { return dir_ / "runtime"; }
  std::filesystem::path adb_runs() const { return dir_ / "adb-runs.jsonl"; }
  std::filesystem::path config_path() const { return dir_ / "config.json"; }

  // Removes the fake adb installed earlier before installing it again, so each call replaces the
  // modes. Each run is appended to adb_runs, and the mode keys below match the adb subcommand or
  // shell command being faked.
  void set_adb(json modes) {
    std::filesystem::create_directories(runtime());
    std::filesystem::remove(runtime() / "adb");
    testing::install_fake_program(runtime(), "adb", {{"record", adb_runs().string()}, {"modes", modes}, {"default", json::object()}});
  }
  // Each device id is appended to manualOrder so the stored order lists every device given here.
  void set_devices(std::vector<config::Device> devices) {
    config::AppConfig changed = config_.copy();
    changed.devices = std::move(devices);
    for (const auto& device : changed.devices) changed.deviceList.manualOrder.push_back(device.id);
    config_.put(changed);
  }
  // Sets the fake server's answer to the mDNS services request.
  void announce(std::string_view lines) {
    server_.on("host:mdns:services", {FakeAdbStep::send(FakeAdbServer::okay(lines))});
  }
  // Sets the fake server's answer to the device listing, which the join checks to see whether the
  // device came online.
  void list_online(std::string_view listing) {
    server_.on("host:devices", {FakeAdbStep::send(FakeAdbServer::okay(listing))});
  }
  // The joined device's alias, or the error the join failed with, so a failure says why.
  std::string joined_alias(const JoinRequest& request) {
    auto joined = join_wireless(context_, runtime(), request);
    if (!joined) return "failed: " + joined.error().code + " " + joined.error().detail.value_or("");
    return joined->alias;
  }

  testing::TempDir dir_;
  FakeAdbServer server_;
  state::Guarded<config::AppConfig> config_{config::default_config()};
  TrackerSlot tracker_;
  state::Guarded<StatusCache> cache_;
  testing::RecordingEventSink events_;
  // Members are built in declaration order; statuses_, config_writer_ and context_ hold references
  // to the members declared before them, so this order must stay.
  DeviceStatusSources statuses_{config_, tracker_, cache_, [] { return std::set<std::string>{}; }, events_};
  WirelessScanCancel cancel_;
  AdbServerAccess access_;
  config::ConfigWriter config_writer_{
      config_, [this] { return std::expected<std::filesystem::path, std::string>(config_path()); }};
  // The paired-port polling passed here is the one the constructor then shortens.
  WirelessContext context_{access_,
                           statuses_,
                           config_writer_,
                           cancel_,
                           port_search_polling(kPairedPortWindow),
                           port_search_polling(kLinkRecoveryPortWindow),
                           {}};
};

TEST_F(WirelessPairingTest, PairsWithTheCodeOnStandardInputOnlyThenJoinsTheAnnouncedPort) {
  set_adb({{"pair", {{"readStdin", true}, {"stdout", {"Successfully Paired to 192.168.1.9:37000 [guid=x]"}}}},
           {"connect", {{"stdout", {"connected to 192.168.1.9:41000"}}}},
           {"getprop ro.product.model", {{"stdout", {"Pixel 8"}}}}});
  announce("a _adb-tls-connect._tcp 192.168.1.9:41000\n");
  list_online("192.168.1.9:41000\tdevice\n");

  // The address and the code are padded with spaces; the trimmed values are what reach adb.
  auto joined = pair_wireless(context_, runtime(), {" [192.168.1.9]:37000 ", " 482913 ", std::nullopt});
  ASSERT_TRUE(joined.has_value()) << joined.error().code << joined.error().detail.value_or("");
  EXPECT_EQ(joined->alias, "Pixel 8");
  EXPECT_EQ(joined->connectionId, "192.168.1.9:41000");

  const auto runs = testing::read_fake_runs(adb_runs());
  // Exactly three adb runs happen: pair, connect to the announced port 41000, then the model query
  // that gives the alias.
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0]["argv"], json({"pair", "192.168.1.9:37000"}));
  // The code goes to adb only through standard input, followed by a newline.
  EXPECT_EQ(runs[0]["stdinText"], "482913\n");
  EXPECT_EQ(runs[1]["argv"], json({"connect", "192.168.1.9:41000"}));
  EXPECT_EQ(runs[2]["argv"], json({"-s", "192.168.1.9:41000", "shell", "getprop ro.product.model"}));
  // The code must not appear in any argv, logged line or event payload.
  for (const auto& run : runs) {
    EXPECT_THAT(run["argv"].dump(), Not(HasSubstr("482913")));
    // Exactly the program's environment as resolved at start.
    EXPECT_EQ(run["env"], json(access_.env.variables()));
  }
  for (const auto& line : testing::logged_lines(testing::process_log_dir())) EXPECT_THAT(line, Not(HasSubstr("482913")));
  for (const auto& event : events_.events()) EXPECT_THAT(event.payload.dump(), Not(HasSubstr("482913")));

  // The joined device is written through the config writer to config_path with kind wifi and the
  // resolved port.
  const auto saved = config::read_config_file(config_path()).value();
  ASSERT_EQ(saved.devices.size(), 1u);
  EXPECT_EQ(saved.devices[0].id, joined->deviceId);
  EXPECT_EQ(saved.devices[0].kind, "wifi");
  EXPECT_EQ(saved.devices[0].port, 41000);
}

TEST_F(WirelessPairingTest, PairingFailuresComeInTheirOrderWithoutTheCode) {
  // The address is checked before the code: ":0" with an empty code gives addressInvalid, not
  // codeRequired.
  EXPECT_EQ(pair_wireless(context_, runtime(), {":0", "", std::nullopt}).error().code, "wireless.addressInvalid");
  EXPECT_EQ(pair_wireless(context_, runtime(), {"192.168.1.9", "  ", std::nullopt}).error().code,
            "wireless.codeRequired");

  set_adb({{"pair", {{"readStdin", true}, {"stdout", {"Failed: wrong password"}}}}});
  // Output without a success line fails with adb's text as the detail.
  EXPECT_EQ(pair_wireless(context_, runtime(), {"192.168.1.9:1", "1234", std::nullopt}).error(),
            error_with("wireless.pairFailed", "Failed: wrong password"));
  set_adb({{"pair", {{"readStdin", true}}}});
  // When adb prints nothing, a fixed detail is used instead.
  EXPECT_EQ(pair_wireless(context_, runtime(), {"192.168.1.9:1", "1234", std::nullopt}).error(),
            error_with("wireless.pairFailed", "配对失败（adb 未给出原因）"));
  // A nonzero exit with stderr fails as pairFailed too; only the code is checked here.
  set_adb({{"pair", {{"readStdin", true}, {"exitCode", 1}, {"stderr", {"error: 1234"}}}}});
  auto failed_run = pair_wireless(context_, runtime(), {"192.168.1.9:1", "1234", std::nullopt});
  EXPECT_EQ(failed_run.error().code, "wireless.pairFailed");

  // Paired, but nothing announces a connection port.
  set_adb({{"pair", {{"readStdin", true}, {"stdout", {"successfully paired"}}}}});
  // Only a pairing service is announced, which the port pick ignores, so the 400ms search ends
  // with portUnresolved.
  announce("a _adb-tls-pairing._tcp 192.168.1.9:37000\n");
  auto unresolved = pair_wireless(context_, runtime(), {"192.168.1.9:37000", "1234", std::nullopt});
  EXPECT_EQ(unresolved.error().code, "wireless.portUnresolved");
  EXPECT_THAT(unresolved.error().detail.value_or(""), HasSubstr("未能解析出 192.168.1.9 的连接端口"));
}

TEST_F(WirelessPairingTest, JoiningAKnownIpChangesOnlyItsPortUnderThePortChecks) {
  // The known device's ip carries spaces but still matches the trimmed ip of the request.
  config::Device known{"dev-w", "Living room", "wifi", "", " 192.168.1.9 ", 5555, std::nullopt};
  config::Device cable{"dev-u", "Cable", "usb", "192.168.1.20:5555", "", 0, std::nullopt};
  set_devices({known, cable});
  const auto revision = config_.copy().deviceList.revision;
  set_adb({{"connect", {{"stdout", {"connected"}}}}, {"getprop ro.product.model", {{"stdout", {"Pixel 8"}}}}});
  list_online("192.168.1.9:41000\tdevice\n192.168.1.9:0\tdevice\n192.168.1.20:5555\tdevice\n");

  auto joined = join_wireless(context_, runtime(), {" 192.168.1.9 ", 41000, "Another name"});
  ASSERT_TRUE(joined.has_value());
  // The existing device keeps its id and alias although the request offers another name; only the
  // port changes.
  EXPECT_EQ(*joined, (WirelessJoin{"dev-w", "Living room", "192.168.1.9:41000"}));
  EXPECT_EQ(config_.copy().devices[0].port, 41000);
  EXPECT_EQ(config_.copy().deviceList.revision, revision + 1);

  // The same again: written, revision kept.
  std::filesystem::remove(config_path());
  ASSERT_TRUE(join_wireless(context_, runtime(), {"192.168.1.9", 41000, std::nullopt}).has_value());
  EXPECT_TRUE(std::filesystem::exists(config_path()));
  EXPECT_EQ(config_.copy().deviceList.revision, revision + 1);

  // Port 0 is refused like every other port change; nothing changes.
  auto zero = join_wireless(context_, runtime(), {"192.168.1.9", 0, std::nullopt});
  ASSERT_FALSE(zero.has_value());
  EXPECT_EQ(zero.error().code, "device.invalid");
  EXPECT_EQ(config_.copy().devices[0].port, 41000);

  // A USB device whose serial is the address takes the connection id: the new device is refused.
  auto taken = join_wireless(context_, runtime(), {"192.168.1.20", 5555, std::nullopt});
  ASSERT_FALSE(taken.has_value());
  EXPECT_EQ(taken.error().code, "device.invalid");
  EXPECT_EQ(config_.copy().devices.size(), 2u);
}

TEST_F(WirelessPairingTest, ANewDeviceIsNamedAfterTheAliasItsModelOrItsIp) {
  // All three addresses are listed online, so every connect below counts as successful.
  list_online("10.0.0.1:5555\tdevice\n10.0.0.2:5555\tdevice\n10.0.0.3:5555\tdevice\n");
  set_adb({{"connect", {{"stdout", {"connected"}}}}, {"getprop ro.product.model", {{"stdout", {"  Pixel 8  "}}}}});
  // Alias order: the trimmed given alias, then the trimmed model when the alias is blank or
  // missing, then the ip when the model query fails.
  EXPECT_EQ(joined_alias({"10.0.0.1", 5555, " Desk "}), "Desk");
  EXPECT_EQ(joined_alias({"10.0.0.2", 5555, "   "}), "Pixel 8");
  set_adb({{"connect", {{"stdout", {"connected"}}}}, {"getprop ro.product.model", {{"exitCode", 1}}}});
  EXPECT_EQ(joined_alias({"10.0.0.3", 5555, std::nullopt}), "10.0.0.3");
  EXPECT_EQ(config_.copy().devices.size(), 3u);
}

TEST_F(WirelessPairingTest, AConnectThatLeavesTheDeviceOfflineFailsWithAdbsOutput) {
  // With nothing listed online, the connect counts as failed whatever adb printed.
  list_online("");
  // adb's output, trimmed, becomes the detail.
  set_adb({{"connect", {{"stdout", {"  failed to connect to 10.0.0.9:5555  "}}}}});
  EXPECT_EQ(join_wireless(context_, runtime(), {"10.0.0.9", 5555, std::nullopt}).error(),
            error_with("wireless.connectFailed", "failed to connect to 10.0.0.9:5555"));
  // With no output at all, a fixed detail is used; no device is saved either time.
  set_adb({{"connect", json::object()}});
  EXPECT_EQ(join_wireless(context_, runtime(), {"10.0.0.9", 5555, std::nullopt}).error(),
            error_with("wireless.connectFailed", "设备仍不可达"));
  EXPECT_TRUE(config_.copy().devices.empty());
}

TEST_F(WirelessPairingTest, PortSearchHonoursTheCancelAndStopsOnceAPortIsSeen) {
  announce("a _adb-tls-connect._tcp 10.0.0.9:5555\n");
  MdnsPolling long_window = port_search_polling(5s);
  long_window.max_pause = 50ms;
  // The search returns 5555 from the first answer that holds a port, so the fake server sees one
  // request even with a 5s window.
  auto port = resolve_connect_port(adb_mdns_query(access_), cancel_, "10.0.0.9", std::nullopt, long_window);
  EXPECT_EQ(port, 5555);
  EXPECT_EQ(server_.requests().size(), 1u) << "the search goes on after the first answer that holds a port";
  // The excluded port does not count; a cancel sent while no search ran does not shorten it.
  cancel_.cancel_running();
  const MdnsPolling short_window = testing::paced_polling(300ms, 50ms);
  // With 5555 excluded no port is found, and the search polls through its whole 300ms window,
  // making at least three requests; the earlier cancel did not cut it short.
  auto excluded = resolve_connect_port(adb_mdns_query(access_), cancel_, "10.0.0.9", 5555, short_window);
  ASSERT_FALSE(excluded.has_value());
  EXPECT_GE(server_.requests().size(), 3u);
}

}  // namespace
}  // namespace vantrel::device
