/*
 * Runs the adb client against a real adb server started under a temporary home, with fake network
 * devices joined through adb connect. RealAdb starts the server up front and reaches it through
 * the server's environment. RealAdbStart reserves the port but leaves the start to the client,
 * through the adb of a runtime directory. The server notices device changes on its own schedule,
 * so checks after a connect or stop poll with devices_when until the expected lists appear.
 */
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "device/adb_client.hpp"
#include "support/real_adb_server.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::device {
namespace {

using namespace std::chrono_literals;
using testing::FakeAdbDevice;
using testing::RealAdbServer;

// Repeats the query until the predicate holds for its lists or the time is up.
template <typename Predicate>
std::expected<TransportLists, std::string> devices_when(const AdbServerAccess& access, Predicate holds) {
  // Fifteen seconds bound the polling. After that the last result is returned as it stands, so the
  // caller's assertion shows what was seen.
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  for (;;) {
    auto lists = query_host_devices(access);
    // A failed query is retried as well, until the deadline. A result that holds is returned at
    // once.
    if ((lists && holds(*lists)) || std::chrono::steady_clock::now() > deadline) return lists;
    std::this_thread::sleep_for(50ms);
  }
}

class RealAdb : public ::testing::Test {
 protected:
  // Only the environment is copied from the running server; other members keep their defaults.
  AdbServerAccess access() const {
    AdbServerAccess access;
    access.env = server_.env();
    return access;
  }

  testing::TempDir dir_;
  // Declared after dir_, so the directory exists before the server starts in it and is destroyed
  // after the server.
  RealAdbServer server_{dir_ / "home"};
};

TEST_F(RealAdb, ServerVersionPassesTheCheckThroughEveryEndpointForm) {
  const std::string port = std::to_string(server_.port());
  // Each form names the same server through a different combination of variables. Every one must
  // give a version of at least kMinServerVersion.
  const std::vector<platform::Environment::Variables> forms = {
      {{"ANDROID_ADB_SERVER_PORT", port}},
      {{"ADB_SERVER_SOCKET", "tcp:127.0.0.1:" + port}},
      {{"ANDROID_ADB_SERVER_ADDRESS", "127.0.0.1"}, {"ANDROID_ADB_SERVER_PORT", port}},
      // localhost may resolve to ::1 first, where nothing listens; the next address is tried.
      {{"ANDROID_ADB_SERVER_ADDRESS", "localhost"}, {"ANDROID_ADB_SERVER_PORT", port}},
  };
  for (const auto& form : forms) {
    AdbServerAccess access;
    access.env = platform::Environment(form);
    const auto version = query_server_version(access);
    // The failure message adds the address the environment resolved to, so it shows which form
    // went wrong.
    ASSERT_TRUE(version.has_value()) << version.error() << " via " << adb_server_address_from(access.env);
    EXPECT_GE(*version, kMinServerVersion);
  }
}

TEST_F(RealAdb, UnknownRequestIsRefusedWithServerReason) {
  auto socket = connect_adb_server(access());
  ASSERT_TRUE(socket.has_value()) << socket.error();
  // The server answers an unknown service with FAIL and a reason. The check below makes sure that
  // reason is passed through and not replaced by the no-reason text.
  const auto reply = exchange_host_request(*socket, "host:no-such-service", AdbTimeouts{});
  ASSERT_FALSE(reply.has_value());
  EXPECT_TRUE(reply.error().starts_with("adb 服务端拒绝了请求：")) << reply.error();
  EXPECT_NE(reply.error(), "adb 服务端拒绝了请求：（未附带原因）");
}

TEST_F(RealAdb, DeviceListMatchesTheCommandLineAndShowsConnectedDevice) {
  // Before any device connects, both lists are empty.
  const auto empty = query_host_devices(access());
  ASSERT_TRUE(empty.has_value()) << empty.error();
  EXPECT_EQ(*empty, TransportLists{});

  FakeAdbDevice device;
  ASSERT_TRUE(server_.adb({"connect", device.serial()}).has_value());
  // adb connect returns before the device is listed online, so the list is polled.
  const auto lists = devices_when(access(), [&](const TransportLists& l) { return l.online.contains(device.serial()); });
  ASSERT_TRUE(lists.has_value()) << lists.error();
  EXPECT_EQ(lists->online, std::set<std::string>{device.serial()});

  const auto command_line = server_.adb({"devices"});
  ASSERT_TRUE(command_line.has_value()) << command_line.error();
  // The client's parse of the command-line output must equal the lists from the socket query.
  EXPECT_EQ(parse_device_list(*command_line), *lists);
  // list_transports gives only the online serials.
  EXPECT_EQ(list_transports(access()), std::set<std::string>{device.serial()});
}

TEST_F(RealAdb, ConnectThroughRuntimeAdbJoinsDevice) {
  FakeAdbDevice device;
  const auto runtime = server_.make_runtime_dir(dir_ / "runtime");
  // adb_connect runs the runtime directory's adb with the server's environment; its output names
  // the serial.
  const auto output = adb_connect(runtime, device.serial(), server_.env());
  ASSERT_TRUE(output.has_value()) << output.error();
  EXPECT_NE(output->find(device.serial()), std::string::npos) << *output;
  const auto lists = devices_when(access(), [&](const TransportLists& l) { return l.online.contains(device.serial()); });
  ASSERT_TRUE(lists.has_value()) << lists.error();
  EXPECT_TRUE(lists->online.contains(device.serial()));

  EXPECT_EQ(adb_connect(dir_ / "no-runtime", device.serial(), server_.env()).error(), "运行环境内未找到 adb");
}

TEST_F(RealAdb, DeviceWhoseProcessEndedIsListedOfflineAndNotCounted) {
  FakeAdbDevice device;
  ASSERT_TRUE(server_.adb({"connect", device.serial()}).has_value());
  ASSERT_TRUE(devices_when(access(), [&](const TransportLists& l) { return l.online.contains(device.serial()); }));

  // Once its fake device stops, the server lists the device offline after a delay, so polling
  // waits until nothing is online.
  device.stop();
  const auto lists = devices_when(access(), [&](const TransportLists& l) { return l.online.empty(); });
  ASSERT_TRUE(lists.has_value()) << lists.error();
  EXPECT_EQ(*lists, TransportLists{});  // a network serial that is offline is not counted as not ready

  auto socket = connect_adb_server(access());
  ASSERT_TRUE(socket.has_value()) << socket.error();
  // The raw payload still lists the device as offline. The empty lists therefore come from
  // filtering, not from the device's removal.
  const auto payload = exchange_host_request(*socket, kHostDevices, AdbTimeouts{});
  ASSERT_TRUE(payload.has_value()) << payload.error();
  EXPECT_EQ(*payload, device.serial() + "\toffline\n");
}

// This adb server tells its subscribers when a device is added or removed; a device that merely went
// offline is only reported once the server gives up reconnecting, so removal is shown by disconnect.
TEST_F(RealAdb, TrackDevicesReportsArrivalAndRemoval) {
  // open connects and sends the request. read_status must take the server's status before next is
  // used.
  auto subscription = DeviceChangeSubscription::open(access());
  ASSERT_TRUE(subscription.has_value()) << subscription.error();
  ASSERT_TRUE(subscription->read_status().has_value());

  FakeAdbDevice device;
  bool connected = false;
  bool seen_online = false;
  bool seen_removed = false;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // The loop ends once removal is seen or 20 s have passed.
  while (!seen_removed && std::chrono::steady_clock::now() < deadline) {
    const auto event = subscription->next();
    ASSERT_TRUE(event.has_value()) << event.error();
    ASSERT_NE(event->kind, DeviceChangeEvent::Kind::Closed) << event->closed_error;
    if (!connected) {
      // The first frame, the list at subscription time, has come or the server was silent.
      ASSERT_TRUE(server_.adb({"connect", device.serial()}).has_value());
      connected = true;
    }
    // One event can carry several lists, so each is checked in order.
    for (const TransportLists& lists : event->lists) {
      if (!seen_online && lists.online.contains(device.serial())) {
        seen_online = true;
        // Disconnecting when the device is first seen online makes the server remove it, which
        // gives the empty lists that end the loop.
        ASSERT_TRUE(server_.adb({"disconnect", device.serial()}).has_value());
      } else if (seen_online && lists == TransportLists{}) {
        seen_removed = true;
      }
    }
  }
  EXPECT_TRUE(seen_online);
  EXPECT_TRUE(seen_removed);
}

// No server runs at first; the runtime directory's adb starts one on the reserved port.
class RealAdbStart : public ::testing::Test {
 protected:
  AdbServerAccess access() const {
    AdbServerAccess access;
    access.env = server_.env();
    // The lambda holds its own copy of the path, so the returned access does not refer back to the
    // fixture.
    access.runtime_dir = [runtime = runtime_] { return runtime; };
    return access;
  }

  testing::TempDir dir_;
  // Start::Later reserves the port without starting a server, so the first requests find nothing
  // listening.
  RealAdbServer server_{dir_ / "home", RealAdbServer::Start::Later};
  // Initialised after server_, which it uses, because members are initialised in declaration
  // order.
  std::filesystem::path runtime_ = server_.make_runtime_dir(dir_ / "runtime");
};

TEST_F(RealAdbStart, ClientStartsServerThroughRuntimeDirectory) {
  // query_host_devices does not start a server, so it fails here. The version query that follows
  // gets an answer, after which the device query succeeds too.
  ASSERT_FALSE(query_host_devices(access()).has_value());  // nothing runs yet
  const auto version = query_server_version(access());
  ASSERT_TRUE(version.has_value()) << version.error();
  EXPECT_GE(*version, kMinServerVersion);
  EXPECT_TRUE(query_host_devices(access()).has_value());
}

TEST_F(RealAdbStart, ListTransportsStartsServerOnce) {
  // list_transports gets the server running and, with no devices connected, returns an empty set.
  const auto online = list_transports(access());
  ASSERT_TRUE(online.has_value()) << online.error();
  EXPECT_TRUE(online->empty());
}

TEST_F(RealAdbStart, RefusedEndpointWithoutServerGivesCleanError) {
  const auto lists = query_host_devices(access());
  ASSERT_FALSE(lists.has_value());
  // The error names the loopback address with the reserved port and the system's refusal cause.
  EXPECT_EQ(lists.error(), fmt::format("无法连接 adb 服务端（127.0.0.1:{}）：Connection refused", server_.port()));
}

}  // namespace
}  // namespace vantrel::device
