/*
 * Tests the adb client against a scripted fake adb server, and against shell scripts written as
 * the runtime directory's adb. Parameterised cases feed host:devices exact bytes (split, cut
 * short, malformed or silent) and check the parsed lists or the exact error text. Other cases
 * cover the version check, refusal reasons, the fallback from start-server to adb devices, connect
 * retries and cancellation through a stop token. The rest cover the host:track-devices
 * subscription's framing, silences and close. Ports come from unused_loopback_port, so refused
 * connections are real refusals.
 */
#include "device/adb_client.hpp"

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <thread>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "runtime/adb_tool.hpp"
#include "support/child_remains.hpp"
#include "support/fake_adb_server.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::device {
namespace {

using namespace std::chrono_literals;
using testing::FakeAdbScript;
using testing::FakeAdbServer;
using testing::FakeAdbStep;

// A short receive time-out keeps the silence cases quick; the logic does not depend on its size. The
// response limit is long, as a short one would race the fake server's answer on a loaded machine: only
// the cases that wait it out shorten it.
AdbTimeouts quick_timeouts() { return {.connect = 2000ms, .receive = 100ms, .response = 20s}; }
// Only cases that expect a time-out use this, so they wait 400 ms instead of 20 s.
constexpr std::chrono::milliseconds kUnansweredResponseLimit = 400ms;

AdbServerAccess access_to(std::uint16_t port) {
  AdbServerAccess access;
  // The environment points the client at the given loopback port.
  access.env = testing::adb_server_env(port);
  access.timeouts = quick_timeouts();
  return access;
}

void write_script(const std::filesystem::path& path, const std::string& body) {
  // The shebang comes first so the file runs under sh.
  std::ofstream(path) << "#!/bin/sh\n" << body;
  // owner_all replaces the mode, making the script readable, writable and executable by its owner
  // only.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// A runtime directory whose adb is a shell script with the given body.
std::filesystem::path runtime_with_adb(const std::filesystem::path& dir, const std::string& adb_body) {
  std::filesystem::create_directories(dir);
  write_script(dir / "adb", adb_body);
  // scrcpy sits beside adb and just exits 0.
  write_script(dir / "scrcpy", "exit 0\n");
  return dir;
}

// The exact error text for a port where nothing listens.
std::string refused(std::uint16_t port) {
  return fmt::format("无法连接 adb 服务端（127.0.0.1:{}）：Connection refused", port);
}

// ---- one-shot request: "host:devices" against scripted answers ----

using Outcome = std::variant<std::set<std::string>, std::string>;  // online serials or the error text

// One scripted answer to host:devices, and the online serials or the exact error it must give.
struct ExchangeCase {
  std::string name;
  FakeAdbScript script;
  Outcome outcome;
};

// Makes gtest print the case name instead of a dump of the script.
void PrintTo(const ExchangeCase& c, std::ostream* out) { *out << c.name; }

class HostDevicesExchange : public ::testing::TestWithParam<ExchangeCase> {};

const std::string kTimedOut = "等待 adb 服务端响应超时";
const std::string kClosedEarly = "adb 服务端在响应前关闭了连接";
const std::string kBadLength = "adb 服务端返回了无法解析的帧长度";

TEST_P(HostDevicesExchange, GivesListsOrTheErrorText) {
  FakeAdbServer server;
  server.on("host:devices", GetParam().script);
  AdbServerAccess access = access_to(server.port());
  // Only time-out cases shrink the response limit; the others keep 20 s so they do not race the
  // fake server.
  if (GetParam().outcome == Outcome{kTimedOut}) access.timeouts.response = kUnansweredResponseLimit;
  const auto result = query_host_devices(access);
  if (const auto* online = std::get_if<std::set<std::string>>(&GetParam().outcome)) {
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->online, *online);
  } else {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), std::get<std::string>(GetParam().outcome));
  }
  // Whatever the outcome, the client sends host:devices exactly once.
  EXPECT_EQ(server.requests(), std::vector<std::string>{"host:devices"});
}

FakeAdbStep send(std::string_view bytes) { return FakeAdbStep::send(bytes); }
// 30 ms is below the 100 ms receive time-out, so split answers are joined rather than timed out.
FakeAdbStep pause() { return FakeAdbStep::wait(30ms); }

// Frames are four hex length digits and a payload. In DeviceList, 000b is 11 bytes, the size of
// R58M\tdevice\n. 8000 (32768) is the largest length accepted and 8001 is refused. In
// ReplyCutShort, 0010 announces 16 bytes but only hello follows, so the count of 9 is the four
// digits plus five payload bytes. In TricklingServerStillBounded each byte comes within the
// receive time-out, but three 150 ms waits pass the 400 ms response limit. In
// UnknownStatusBytesEscaped, control and invalid bytes are escaped so the message stays printable.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostDevicesExchange,
    ::testing::Values(
        ExchangeCase{"DeviceList", {send(FakeAdbServer::okay("R58M\tdevice\nU1\toffline\n"))}, Outcome{std::set<std::string>{"R58M"}}},
        ExchangeCase{"AnswerSplitEverywhere",
                     {send("OK"), pause(), send("AY00"), pause(), send("0bR58M\tdev"), pause(), send("ice")},
                     Outcome{std::set<std::string>{"R58M"}}},
        ExchangeCase{"LongestFrame", {send("OKAY8000" + std::string(0x8000, ' '))}, Outcome{std::set<std::string>{}}},
        ExchangeCase{"FailWithReason", {send(FakeAdbServer::fail("no permission"))},
                     Outcome{std::string("adb 服务端拒绝了请求：no permission")}},
        ExchangeCase{"FailWithoutReason", {send("FAIL")}, Outcome{std::string("adb 服务端拒绝了请求：（未附带原因）")}},
        ExchangeCase{"FailWithBadReasonFrame", {send("FAILzzzz")},
                     Outcome{std::string("adb 服务端拒绝了请求：（未附带原因）")}},
        ExchangeCase{"StatusCutShort", {send("OKA")}, Outcome{kClosedEarly}},
        ExchangeCase{"NoStatusAtAll", {}, Outcome{kClosedEarly}},
        ExchangeCase{"ClosedBeforeReply", {send("OKAY")}, Outcome{kClosedEarly}},
        ExchangeCase{"ReplyCutShort", {send("OKAY0010hello")}, Outcome{std::string("连接在帧中途结束（已读 9 字节）")}},
        ExchangeCase{"LengthCutShort", {send("OKAY00")}, Outcome{std::string("连接在帧中途结束（已读 2 字节）")}},
        ExchangeCase{"LengthAboveLimit", {send("OKAY8001abc"), FakeAdbStep::hold()}, Outcome{kBadLength}},
        ExchangeCase{"LengthNotHex", {send("OKAYzzzz"), FakeAdbStep::hold()}, Outcome{kBadLength}},
        ExchangeCase{"UnknownStatus", {send("WHAT0000")}, Outcome{std::string("adb 服务端返回了无法识别的应答：\"WHAT\"")}},
        ExchangeCase{"UnknownStatusBytesEscaped", {send(std::string("\0\x01O\xff", 4))},
                     Outcome{std::string("adb 服务端返回了无法识别的应答：\"\\0\\u{1}O\xEF\xBF\xBD\"")}},
        ExchangeCase{"SilentServer", {FakeAdbStep::hold()}, Outcome{kTimedOut}},
        ExchangeCase{"SilentAfterStatus", {send("OKAY"), FakeAdbStep::hold()}, Outcome{kTimedOut}},
        ExchangeCase{"SilentInsideFrame", {send("OKAY0010hel"), FakeAdbStep::hold()}, Outcome{kTimedOut}},
        ExchangeCase{"TricklingServerStillBounded",
                     {send("OKAY0010"), FakeAdbStep::wait(150ms), send("a"), FakeAdbStep::wait(150ms), send("b"),
                      FakeAdbStep::wait(150ms), send("c"), FakeAdbStep::hold()},
                     Outcome{kTimedOut}}),
    [](const auto& info) { return info.param.name; });

// The port is free and unused, so the connect is refused.
TEST(HostDevices, RefusedEndpointNamesAddressAndCause) {
  const std::uint16_t port = testing::unused_loopback_port();
  const auto result = query_host_devices(access_to(port));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), refused(port));
}

TEST(HostDevices, NeverStartsTheServer) {
  testing::TempDir dir;
  const auto marker = dir / "started";
  AdbServerAccess access = access_to(testing::unused_loopback_port());
  // If run, the runtime's adb would create the marker; the query must fail without running it.
  access.runtime_dir = [&] { return runtime_with_adb(dir / "rt", "touch '" + marker.string() + "'\n"); };
  EXPECT_FALSE(query_host_devices(access).has_value());
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(HostRequest, ServerVersionCheckedOnItsOwnConnection) {
  FakeAdbServer server;
  // Each registration answers one connection in turn, so the three calls see three different
  // answers.
  server.on("host:version", {send(FakeAdbServer::okay("0029"))});
  server.on("host:version", {send(FakeAdbServer::okay("001e"))});
  server.on("host:version", {send(FakeAdbServer::okay("garbage\n"))});
  const AdbServerAccess access = access_to(server.port());
  // 0x29 passes. 001e is refused as too old, and non-hex text is quoted with its newline escaped.
  EXPECT_EQ(query_server_version(access), 0x29u);
  EXPECT_EQ(query_server_version(access).error(), "adb 服务端协议版本过旧（001e）");
  EXPECT_EQ(query_server_version(access).error(), "adb 服务端返回的协议版本无法解析：\"garbage\\n\"");
  // Each query used its own connection and request.
  EXPECT_EQ(server.requests().size(), 3u);
}

TEST(HostRequest, RefusedRequestCarriesServerReason) {
  FakeAdbServer server;
  // Connects directly, without server access. The fake server refuses a service it has no script
  // for and gives its own reason.
  auto socket = connect_tcp(fmt::format("127.0.0.1:{}", server.port()), 1s);
  ASSERT_TRUE(socket.has_value());
  const auto reply = exchange_host_request(*socket, "host:mdns:services", quick_timeouts());
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), "adb 服务端拒绝了请求：unknown host service 'host:mdns:services'");
}

// ---- starting the server through the runtime directory ----

struct StartCase {
  std::string name;
  std::optional<std::string> adb_body;  // none: the directory has no adb
  std::string error;                    // empty: the start succeeds
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class ServerStart : public ::testing::TestWithParam<StartCase> {};

// start_adb_server tries adb start-server and then adb devices. On failure the error joins both
// attempts' stderr, or their exit codes when stderr is empty. {0} in the expected text is replaced
// by the adb path.
TEST_P(ServerStart, RunsStartServerThenDevices) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "rt");
  if (GetParam().adb_body) runtime_with_adb(dir / "rt", *GetParam().adb_body);
  const auto started = start_adb_server(dir / "rt", platform::Environment::of_process());
  if (GetParam().error.empty()) {
    EXPECT_TRUE(started.has_value()) << started.error();
  } else {
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), fmt::format(fmt::runtime(GetParam().error), (dir / "rt" / "adb").string()));
  }
}

// In DevicesRescues start-server fails but devices succeeds, so the start counts as done.
// AdbVanishesAfterFirstTry deletes itself, so the second attempt finds no adb.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerStart,
    ::testing::Values(
        StartCase{"NoAdb", std::nullopt, "运行环境内未找到 adb，设备状态暂不可用"},
        StartCase{"StartServerWorks", "[ \"$1\" = start-server ] && exit 0\nexit 9\n", ""},
        StartCase{"DevicesRescues",
                  "[ \"$1\" = devices ] && { echo 'List of devices attached'; exit 0; }\necho refused >&2\nexit 1\n", ""},
        StartCase{"BothFail", "echo \"no $1\" >&2\nexit 1\n",
                  "no start-server（改用 adb devices 亦失败：no devices）"},
        StartCase{"BothFailSilently", "exit 3\n",
                  "{0} 退出码 exit code: 3（改用 adb devices 亦失败：{0} 退出码 exit code: 3）"},
        StartCase{"AdbVanishesAfterFirstTry", "rm -f \"$0\"\necho gone >&2\nexit 1\n",
                  "gone（改用 adb devices 亦失败：运行环境内未找到 adb，设备状态暂不可用）"}),
    [](const auto& info) { return info.param.name; });

TEST(ConnectAdbServer, RuntimeDirErrorReplacesConnectError) {
  AdbServerAccess access = access_to(testing::unused_loopback_port());
  // A failing runtime lookup's message replaces the refused-connection text, both for connect and
  // for list_transports.
  access.runtime_dir = []() -> std::expected<std::filesystem::path, std::string> {
    return std::unexpected(std::string("unknown path"));
  };
  EXPECT_EQ(connect_adb_server(access).error(), "unknown path");
  EXPECT_EQ(list_transports(access).error(), "unknown path");
}

TEST(ConnectAdbServer, GivesUpAfterRetriesWhenStartedServerNeverListens) {
  testing::TempDir dir;
  const std::uint16_t port = testing::unused_loopback_port();
  AdbServerAccess access = access_to(port);
  // The script exits 0 but no server ever listens, so the retries end with the refused text.
  access.runtime_dir = [&] { return runtime_with_adb(dir / "rt", "exit 0\n"); };
  EXPECT_EQ(connect_adb_server(access).error(), refused(port));
  // The refused text appears twice in list_transports' error, joined by a fixed phrase, where
  // connect_adb_server gives it once.
  EXPECT_EQ(list_transports(access).error(),
            fmt::format("{0}；拉起服务端后仍失败：{0}", refused(port)));
}

// connect_adb_server on a thread of its own, with a stop source, against a port where nothing listens and
// a runtime whose adb first writes "<its pid> <first argument>" as a line of pid_file.
class StoppedConnect : public ::testing::Test {
 protected:
  // A test that failed early must not wait out the long pauses it set up.
  ~StoppedConnect() override { stop_.request_stop(); }

  void start(const std::string& adb_body) {
    // The script first appends its pid and first argument to pid_file, which records each adb run
    // and its command.
    access_.runtime_dir = [this, adb_body] {
      return runtime_with_adb(dir_ / "rt", fmt::format("echo \"$$ $1\" >> '{}'\n{}", pid_file_.string(), adb_body));
    };
    access_.stop = stop_.get_token();
    // Runs on its own thread so the test can stop it from here.
    connecting_ = std::async(std::launch::async, [this] { return connect_adb_server(access_); });
  }

  // The pid of the first adb run; 0 when none came.
  int first_adb_pid() const {
    // Polls for about 10 s at most, 1000 tries at 10 ms each.
    for (int i = 0; i < 1000; ++i) {
      std::ifstream in(pid_file_);
      int pid = 0;
      // A missing or empty file fails the read, so the loop sleeps and tries again.
      if (in >> pid && pid > 0) return pid;
      std::this_thread::sleep_for(10ms);
    }
    return 0;
  }

  std::string stop_and_get_error() {
    stop_.request_stop();
    // 60 s bound the wait, so a client that ignores the stop fails the test with this text.
    if (connecting_.wait_for(60s) != std::future_status::ready) return "still waiting after the stop";
    auto result = connecting_.get();
    // A connection is not expected, but it gives a distinct string for the assertion.
    return result ? "connected" : result.error();
  }

  testing::TempDir dir_;
  std::filesystem::path pid_file_ = dir_ / "pid";
  AdbServerAccess access_ = access_to(testing::unused_loopback_port());
  std::stop_source stop_;
  std::future<std::expected<AdbSocket, std::string>> connecting_;
};

TEST_F(StoppedConnect, StopKillsTheStartingAdbAndTriesNoOtherCommand) {
  // exec turns the shell into sleep, so the recorded pid is the process the stop must end.
  start("exec sleep 600\n");
  const int pid = first_adb_pid();
  ASSERT_GT(pid, 0);
  EXPECT_EQ(stop_and_get_error(), runtime::kAdbWaitStopped);
  // The started adb must no longer remain as a child.
  EXPECT_FALSE(testing::child_remains(pid));
  std::ifstream runs(pid_file_);
  std::string first_line, second_line;
  std::getline(runs, first_line);
  EXPECT_TRUE(first_line.ends_with(" start-server")) << first_line;
  // A single line: after the stop, adb devices is not tried as a fallback.
  EXPECT_FALSE(std::getline(runs, second_line)) << "ran again: " << second_line;
}

TEST_F(StoppedConnect, StopEndsThePauseBeforeTheNextConnectAttempt) {
  // Far beyond the test's own time-out: only the stop can end the pause.
  access_.timeouts.server_start_retries = {10min};
  start("exit 0\n");
  // Once the started adb has been reaped, the client is in (or just before) its pause.
  const int pid = first_adb_pid();
  ASSERT_GT(pid, 0);
  // Waits up to about 10 s for the started adb to be reaped before stopping.
  for (int i = 0; i < 1000 && testing::child_remains(pid); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(stop_and_get_error(), runtime::kAdbWaitStopped);
}

TEST(ConnectAdbServer, StartFailureIsTheError) {
  testing::TempDir dir;
  AdbServerAccess access = access_to(testing::unused_loopback_port());
  // The directory does not exist, so there is no adb and the start error is returned as it is.
  access.runtime_dir = [&] { return dir / "empty"; };
  EXPECT_EQ(connect_adb_server(access).error(), "运行环境内未找到 adb，设备状态暂不可用");
  EXPECT_EQ(list_transports(access).error(), "运行环境内未找到 adb，设备状态暂不可用");
}

// The program's own access: the server address from the environment it started with, the server
// started by the adb of the runtime directory the configuration names.
TEST(ConnectAdbServer, ProgramAccessUsesItsEnvironmentAndConfiguredRuntime) {
  testing::TempDir dir;
  const std::uint16_t port = testing::unused_loopback_port();
  const auto runtime = runtime_with_adb(dir / "custom runtime", "echo \"no $1\" >&2\nexit 1\n");
  // The port variable given here must reach the access's environment.
  const auto location = platform::app_location_from(platform::Environment(
      {{"XDG_DATA_HOME", dir.path().string()}, {"ANDROID_ADB_SERVER_PORT", std::to_string(port)}}));
  config::AppConfig settings = config::default_config();
  settings.scrcpyDir = runtime.string();
  // Guarded holds the configuration, so the access reads it anew at each use.
  state::Guarded<config::AppConfig> config(std::move(settings));

  AdbServerAccess access = adb_server_access(location, config);
  access.timeouts = quick_timeouts();
  EXPECT_EQ(adb_server_address_from(access.env), fmt::format("127.0.0.1:{}", port));
  // The script fails both commands with stderr, which shows the configured runtime was used.
  EXPECT_EQ(connect_adb_server(access).error(), "no start-server（改用 adb devices 亦失败：no devices）");

  // The directory is resolved at each use, so a changed configuration takes effect at once.
  config.lock()->scrcpyDir = std::nullopt;
  EXPECT_EQ(connect_adb_server(access).error(), "运行环境内未找到 adb，设备状态暂不可用");
}

TEST(ConnectAdbServer, RunningServerIsUsedWithoutStarting) {
  FakeAdbServer server;
  server.on("host:devices", {send(FakeAdbServer::okay("R1\tdevice\nR2\tunauthorized\n"))});
  AdbServerAccess access = access_to(server.port());
  access.runtime_dir = []() -> std::expected<std::filesystem::path, std::string> {
    // Fails the test if the directory is asked for while a server already answers.
    ADD_FAILURE() << "runtime directory resolved although the server answers";
    return std::unexpected(std::string("unexpected"));
  };
  // Only R1 is online; the unauthorized R2 is left out.
  EXPECT_EQ(list_transports(access), std::set<std::string>{"R1"});
}

// ---- "host:track-devices" subscription ----

// Collects device lists until the subscription closes; silences are skipped.
struct Collected {
  std::vector<TransportLists> lists;
  std::string closed;
  std::string error;
  int silences = 0;
};

Collected collect(DeviceChangeSubscription& subscription) {
  Collected collected;
  // 100 turns bound the loop, so a subscription that never closes fails the test.
  for (int turns = 0; turns < 100; ++turns) {
    auto event = subscription.next();
    if (!event) {
      collected.error = event.error();
      return collected;
    }
    switch (event->kind) {
      case DeviceChangeEvent::Kind::Lists:
        // An event can carry several lists, and all of them are kept in order.
        collected.lists.insert(collected.lists.end(), event->lists.begin(), event->lists.end());
        break;
      case DeviceChangeEvent::Kind::Silence:
        ++collected.silences;
        break;
      case DeviceChangeEvent::Kind::Closed:
        collected.closed = event->closed_error;
        return collected;
    }
  }
  ADD_FAILURE() << "subscription never ended";
  return collected;
}

// Lists with the given serials online and nothing else.
TransportLists online(std::set<std::string> serials) { return {std::move(serials), {}}; }

class TrackDevices : public ::testing::Test {
 protected:
  DeviceChangeSubscription subscribe(FakeAdbScript script) {
    server_.on("host:track-devices", std::move(script));
    auto subscription = DeviceChangeSubscription::open(access_to(server_.port()));
    // EXPECT is used because gtest's ASSERT needs a function that returns void.
    EXPECT_TRUE(subscription.has_value());
    return std::move(*subscription);
  }

  FakeAdbServer server_;
};

TEST_F(TrackDevices, FrameSplitAcrossSegmentsIsHandledOnceComplete) {
  // first is 14 bytes, 000a plus ten payload bytes, so its first 7 bytes stop inside the payload.
  const std::string first = FakeAdbServer::frame("R1\tdevice\n");
  const std::string second = FakeAdbServer::frame("R1\tdevice\nR2\tdevice\n");
  // The rest of the first frame is sent only after the client has told of the silence inside it, so
  // that silence does not depend on how the two sides are scheduled.
  auto rest = std::make_shared<testing::FakeAdbStream>();
  auto subscription = subscribe({send("OKAY"), send(first.substr(0, 7)), FakeAdbStep::serve(rest)});
  ASSERT_TRUE(subscription.read_status().has_value());
  // The stream is attached once the sends scripted before it have gone out.
  ASSERT_TRUE(rest->wait_attached(1, 20s));  // the first part of the frame has gone out
  const auto inside_frame = subscription.next();
  ASSERT_TRUE(inside_frame.has_value()) << inside_frame.error();
  EXPECT_EQ(inside_frame->kind, DeviceChangeEvent::Kind::Silence);
  // The end of the first frame and all of the second arrive together and give two lists in order.
  rest->send(first.substr(7) + second);
  // An empty frame gives lists with nothing online.
  rest->send(FakeAdbServer::frame(""));
  rest->close();
  const Collected collected = collect(subscription);
  EXPECT_EQ(collected.lists, (std::vector<TransportLists>{online({"R1"}), online({"R1", "R2"}), online({})}));
  // Closing is reported as a Closed event with a reason, so error stays empty.
  EXPECT_EQ(collected.closed, "adb 服务端关闭了订阅连接");
  EXPECT_EQ(collected.error, "");
  EXPECT_EQ(server_.requests(), std::vector<std::string>{"host:track-devices"});
}

TEST_F(TrackDevices, SilentServerGivesSilenceNotAnError) {
  auto subscription = subscribe({send("OKAY"), FakeAdbStep::hold()});
  ASSERT_TRUE(subscription.read_status().has_value());
  // Each next reports silence, and the subscription stays usable.
  for (int i = 0; i < 3; ++i) {
    const auto event = subscription.next();
    ASSERT_TRUE(event.has_value()) << event.error();
    EXPECT_EQ(event->kind, DeviceChangeEvent::Kind::Silence);
  }
}

TEST_F(TrackDevices, TricklingServerStillGivesSilenceBetweenBytes) {
  // A byte comes every 30 ms, well inside the receive time-out, for longer than the suite's usual wait,
  // so only a bounded wait tells of silence while the frame still trickles. Its last byte is held back
  // until the client has told of silence, so that silence does not depend on how the two sides are
  // scheduled.
  TransportLists listed;
  std::string payload;
  // Each line, such as R00\tdevice\n, is 11 bytes. Eighty lines make 880 payload bytes plus 4
  // length digits, which takes over 26 s at 30 ms a byte.
  for (int i = 0; i < 80; ++i) {
    const std::string serial = fmt::format("R{:02}", i);
    payload += serial + "\tdevice\n";
    listed.online.insert(serial);
  }
  const std::string frame = FakeAdbServer::frame(payload);
  auto trickle = std::make_shared<testing::FakeAdbStream>();
  auto subscription = subscribe({send("OKAY"), FakeAdbStep::serve(trickle)});
  ASSERT_TRUE(subscription.read_status().has_value());
  ASSERT_TRUE(trickle->wait_attached(1, 20s));
  std::size_t sent = 0;
  std::jthread trickler([&](std::stop_token silence_told) {
    // Stops one byte short of the end, or as soon as asked, so the frame is never completed here.
    for (; sent + 1 < frame.size() && !silence_told.stop_requested(); ++sent) {
      trickle->send(frame.substr(sent, 1));
      std::this_thread::sleep_for(30ms);
    }
  });
  const auto inside_frame = subscription.next();
  // Stopping after next has returned leaves the unsent rest starting at sent.
  trickler.request_stop();
  trickler.join();
  ASSERT_TRUE(inside_frame.has_value()) << inside_frame.error();
  EXPECT_EQ(inside_frame->kind, DeviceChangeEvent::Kind::Silence);
  EXPECT_LT(sent + 1, frame.size()) << "silence was told only once the frame stopped trickling";
  trickle->send(frame.substr(sent));
  trickle->close();
  const Collected collected = collect(subscription);
  EXPECT_EQ(collected.lists, std::vector<TransportLists>{listed});
  EXPECT_EQ(collected.closed, "adb 服务端关闭了订阅连接");
}

TEST_F(TrackDevices, ConnectionEndingMidFrameReportsBufferedBytes) {
  // 0010 announces 16 bytes but only five follow, so the count of 9 is the length digits plus
  // payload.
  auto subscription = subscribe({send("OKAY0010R1\tde")});
  ASSERT_TRUE(subscription.read_status().has_value());
  const Collected collected = collect(subscription);
  EXPECT_TRUE(collected.lists.empty());
  EXPECT_EQ(collected.closed, "连接在帧中途结束（已读 9 字节）");
}

TEST_F(TrackDevices, BadLengthFailsAfterTheFramesBeforeIt) {
  // 9999 is above the 8000 limit. The frame before it still gives its list before next fails.
  auto subscription = subscribe({send("OKAY" + FakeAdbServer::frame("R1\tdevice\n") + "9999"), FakeAdbStep::hold()});
  ASSERT_TRUE(subscription.read_status().has_value());
  const Collected collected = collect(subscription);
  EXPECT_EQ(collected.lists, std::vector<TransportLists>{online({"R1"})});
  // A bad length shows up as an error from next, not as a Closed event.
  EXPECT_EQ(collected.error, kBadLength);
}

TEST_F(TrackDevices, RefusedSubscriptionFailsAtStatus) {
  auto subscription = subscribe({send(FakeAdbServer::fail("closed for maintenance"))});
  // The subscription opens; the refusal appears only when the status is read.
  EXPECT_EQ(subscription.read_status().error(), "adb 服务端拒绝了请求：closed for maintenance");
}

TEST(TrackDevicesOpen, UnreachableServerGivesConnectError) {
  const std::uint16_t port = testing::unused_loopback_port();
  // Here the connect failure comes from open itself.
  const auto subscription = DeviceChangeSubscription::open(access_to(port));
  ASSERT_FALSE(subscription.has_value());
  EXPECT_EQ(subscription.error(), refused(port));
}

}  // namespace
}  // namespace vantrel::device
