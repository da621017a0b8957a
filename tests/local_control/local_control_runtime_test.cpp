/*
 * Tests the runtime that switches the local control service on and off. Applies run in the order
 * asked, each emitting `local-control-status` events through the wiring's callback. Starting
 * writes a discovery file holding the token and a credential file, and saves the port in the
 * configuration; stopping removes both files. The fixture wires a temporary data directory, a
 * configuration writer into it, and a fake core whose actions can be held. That lets tests check
 * how the stop waits for or gives up on requests in flight, and that applies after the exit's stop
 * change nothing.
 */
#include "local_control/local_control_runtime.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "config/config_file.hpp"
#include "local_control/bearer_token.hpp"
#include "support/fake_local_control_core.hpp"
#include "support/file_contents.hpp"
#include "support/eventually.hpp"
#include "support/log_capture.hpp"
#include "support/raw_http_client.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::local_control {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::http_request;
using testing::read_file_bytes;
using testing::write_file_bytes;

class LocalControlRuntimeTest : public ::testing::Test {
 protected:
  // Both the graceful HTTP stop and the default action drain are 1 s, which keeps stops short.
  // Tests that must wait for a held action pass 60 s instead. Events are stored under a lock
  // because the test reads them while the runtime may still be emitting.
  std::unique_ptr<LocalControlRuntime> make_runtime(std::optional<fs::path> app_data_dir,
                                                    std::chrono::milliseconds action_drain_limit = 1s) {
    ServerSettings settings;
    settings.http.graceful_stop_limit = 1s;
    settings.action_drain_limit = action_drain_limit;
    return std::make_unique<LocalControlRuntime>(RuntimeWiring{
        [this](std::string_view name, const nlohmann::ordered_json& payload) {
          std::lock_guard lock(events_mutex_);
          events_.push_back(std::string(name) + " " + payload.dump());
        },
        config_writer_, std::move(app_data_dir), [this] { return core_; }, settings});
  }

  std::vector<std::string> events() {
    std::lock_guard lock(events_mutex_);
    return events_;
  }

  void clear_events() {
    std::lock_guard lock(events_mutex_);
    events_.clear();
  }

  fs::path data_dir() const { return temp_ / "data"; }
  fs::path discovery_file() const { return data_dir() / "tovu-local.json"; }
  fs::path credential_file() const { return data_dir() / "external-control.json"; }
  // The token clients must send is read back from the discovery file's token field.
  std::string token() const {
    return nlohmann::json::parse(read_file_bytes(discovery_file()))["token"].get<std::string>();
  }
  // Gives 0 when no port has been saved yet, which the first test rejects.
  std::uint16_t remembered_port() {
    return config_.with([](config::AppConfig& c) { return c.externalControl.lastPort.value_or(0); });
  }
  std::string running_event(std::uint16_t port) const {
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    return R"(local-control-status {"status":"running","baseUrl":")" + base + R"(","apiDocsUrl":")" + base + R"(/api-docs"})";
  }

  testing::TempDir temp_;
  state::Guarded<config::AppConfig> config_{config::default_config()};
  // The writer resolves the configuration file inside the temporary data directory, so saves land
  // next to the discovery and credential files.
  config::ConfigWriter config_writer_{config_, [this] {
    return std::expected<fs::path, std::string>(config::config_file_path_in(data_dir()));
  }};
  std::shared_ptr<testing::FakeLocalControlCore> core_ = std::make_shared<testing::FakeLocalControlCore>();
  std::mutex events_mutex_;
  std::vector<std::string> events_;
};

const std::string kStarting = R"(local-control-status {"status":"starting"})";
const std::string kDisabled = R"(local-control-status {"status":"disabled"})";

// Switching on moves from disabled through starting to running and saves the port, both in memory
// and in the file. An authenticated state read answered with 200 shows the server is actually
// serving.
TEST_F(LocalControlRuntimeTest, SwitchingOnStartsTheServiceAndRemembersItsPort) {
  auto runtime = make_runtime(data_dir());
  EXPECT_EQ(runtime->runtime_status_snapshot().status, RuntimeStatusKind::Disabled);
  runtime->apply_local_control(true).wait();

  const RuntimeStatus status = runtime->runtime_status_snapshot();
  ASSERT_EQ(status.status, RuntimeStatusKind::Running);
  const std::uint16_t port = remembered_port();
  ASSERT_NE(port, 0);
  EXPECT_EQ(status.baseUrl, "http://127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(status.apiDocsUrl, "http://127.0.0.1:" + std::to_string(port) + "/api-docs");
  EXPECT_EQ(events(), (std::vector<std::string>{kStarting, running_event(port)}));

  const auto saved = config::read_config_file(config::config_file_path_in(data_dir()));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->externalControl.lastPort, port);

  // The Host header names localhost with the port, and the bearer token comes from the discovery
  // file.
  const auto answer = testing::raw_http_exchange(
      port, http_request("GET", "/v1/state", {{"Host", "localhost:" + std::to_string(port)}, {"Authorization", "Bearer " + token()}}));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status, 200);
}

// A second switch-on while running emits nothing and leaves the discovery file byte for byte the
// same, so the port and token are kept.
TEST_F(LocalControlRuntimeTest, SwitchingOnWhileRunningKeepsPortAndTokenAndEmitsNothing) {
  auto runtime = make_runtime(data_dir());
  runtime->apply_local_control(true).wait();
  const std::string discovery = read_file_bytes(discovery_file());
  clear_events();
  runtime->apply_local_control(true).wait();
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(read_file_bytes(discovery_file()), discovery);
}

// After switching off, the snapshot equals a default `RuntimeStatus`, both files are gone, and the
// port no longer accepts connections.
TEST_F(LocalControlRuntimeTest, SwitchingOffStopsTheServiceAndRemovesItsFiles) {
  auto runtime = make_runtime(data_dir());
  runtime->apply_local_control(true).wait();
  const std::uint16_t port = remembered_port();
  clear_events();
  runtime->apply_local_control(false).wait();
  EXPECT_EQ(events(), std::vector<std::string>{kDisabled});
  EXPECT_EQ(runtime->runtime_status_snapshot(), RuntimeStatus{});
  EXPECT_FALSE(fs::exists(discovery_file()));
  EXPECT_FALSE(fs::exists(credential_file()));
  EXPECT_FALSE(testing::RawHttpConnection::open(port).has_value());

  // Off again: "disabled" once more, nothing else to do.
  runtime->apply_local_control(false).wait();
  EXPECT_EQ(events(), (std::vector<std::string>{kDisabled, kDisabled}));
}

// Leftover discovery and credential files from an earlier run are removed by a switch-off, even
// though this runtime never started.
TEST_F(LocalControlRuntimeTest, SwitchingOffAtStartRemovesLeftoversOfAnEarlierRun) {
  fs::create_directories(data_dir());
  write_file_bytes(discovery_file(), "{}");
  ASSERT_TRUE(write_stored_credential(credential_file(), sha256_of("old"), 1).has_value());
  auto runtime = make_runtime(data_dir());
  runtime->apply_local_control(false).wait();
  EXPECT_EQ(events(), std::vector<std::string>{kDisabled});
  EXPECT_FALSE(fs::exists(discovery_file()));
  EXPECT_FALSE(fs::exists(credential_file()));
}

// A credential file the runtime cannot read as its own, here an unknown version, is left exactly
// as it was.
TEST_F(LocalControlRuntimeTest, ADamagedCredentialFileIsNotRevokedBySwitchingOff) {
  fs::create_directories(data_dir());
  write_file_bytes(credential_file(), R"({"version":2})");
  auto runtime = make_runtime(data_dir());
  runtime->apply_local_control(false).wait();
  EXPECT_EQ(read_file_bytes(credential_file()), R"({"version":2})");
}

// The configuration file is overwritten with a marker between runs. It is still unchanged after
// the restart, which shows the remembered port is reused without saving again.
TEST_F(LocalControlRuntimeTest, ARestartOnTheRememberedPortLeavesTheConfigurationFileAlone) {
  auto runtime = make_runtime(data_dir());
  runtime->apply_local_control(true).wait();
  const std::uint16_t port = remembered_port();
  const fs::path config_file = config::config_file_path_in(data_dir());
  runtime->apply_local_control(false).wait();
  write_file_bytes(config_file, "untouched");
  runtime->apply_local_control(true).wait();
  EXPECT_EQ(runtime->runtime_status_snapshot().baseUrl, "http://127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(read_file_bytes(config_file), "untouched");
}

// Without a data directory the start ends in an error event with its message and writes no log
// line. Switching off afterwards still emits disabled.
TEST_F(LocalControlRuntimeTest, WithoutAnAppDataDirectoryTheStartEndsInError) {
  auto runtime = make_runtime(std::nullopt);
  testing::LogCapture log;
  runtime->apply_local_control(true).wait();
  EXPECT_EQ(events(), (std::vector<std::string>{kStarting,
                                                R"(local-control-status {"status":"error","message":"无法确定本地控制凭据位置。"})"}));
  EXPECT_TRUE(log.lines().empty());
  clear_events();
  runtime->apply_local_control(false).wait();
  EXPECT_EQ(events(), std::vector<std::string>{kDisabled});
}

TEST_F(LocalControlRuntimeTest, AFailedStartEndsInErrorWithItsLogLine) {
  // A directory in place of the discovery file makes that write fail.
  fs::create_directories(discovery_file() / "in-the-way");
  auto runtime = make_runtime(data_dir());
  testing::LogCapture log;
  runtime->apply_local_control(true).wait();
  EXPECT_EQ(events(), (std::vector<std::string>{kStarting,
                                                R"(local-control-status {"status":"error","message":"本地控制服务发生内部错误。"})"}));
  // Two error lines appear: the failed discovery write, then the failed start. No credential file
  // is left behind.
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("[ERROR] [local-control] 写入本地发现文件失败：")) << lines[0];
  EXPECT_EQ(lines[1], "[ERROR] [local-control] 本地控制服务启动失败：本地控制服务发生内部错误。");
  EXPECT_FALSE(fs::exists(credential_file()));
}

// Only the last future is waited on. The full event sequence shows each apply ran to the end
// before the next began, and every start reused the same port.
TEST_F(LocalControlRuntimeTest, AppliesRunInTheOrderTheyWereAskedFor) {
  auto runtime = make_runtime(data_dir());
  runtime->apply_local_control(true);
  runtime->apply_local_control(false);
  runtime->apply_local_control(true);
  runtime->apply_local_control(false);
  runtime->apply_local_control(true).wait();
  const std::uint16_t port = remembered_port();
  EXPECT_EQ(events(), (std::vector<std::string>{kStarting, running_event(port), kDisabled, kStarting, running_event(port),
                                                kDisabled, kStarting, running_event(port)}));
}

// With a 60 s drain limit the exit waits for the held connect, and the status reads disabled
// meanwhile. Once released, the connect is still answered with 200, and the exit then finishes and
// removes the discovery file.
TEST_F(LocalControlRuntimeTest, TheExitWaitsForARunningConnectAndShowsDisabledMeanwhile) {
  auto runtime = make_runtime(data_dir(), 60s);
  runtime->apply_local_control(true).wait();
  const std::uint16_t port = remembered_port();
  core_->hold_actions();
  auto connect = testing::RawHttpConnection::open(port);
  ASSERT_TRUE(connect.has_value());
  ASSERT_TRUE(connect->send(http_request("POST", "/v1/devices/a/connect",
                                         {{"Host", "127.0.0.1:" + std::to_string(port)}, {"Authorization", "Bearer " + token()}})));
  ASSERT_TRUE(core_->wait_for_held(1));

  auto exit = std::async(std::launch::async, [&] { EXPECT_TRUE(runtime->stop_local_control(60s)); });
  ASSERT_TRUE(testing::eventually([&] { return runtime->runtime_status_snapshot().status == RuntimeStatusKind::Disabled; }));
  // Still pending after 100 ms, so the exit is really waiting on the held action.
  EXPECT_EQ(exit.wait_for(100ms), std::future_status::timeout);
  core_->release_actions();
  const auto answer = connect->read_response();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status, 200);
  exit.get();
  EXPECT_FALSE(fs::exists(discovery_file()));
}

// A held disconnect, under the default 1 s drain limit, and a request cut off inside its head must
// not keep the exit from finishing. The disabled event and the removed files confirm that it ran
// to the end.
TEST_F(LocalControlRuntimeTest, TheExitNeverHangsOnABlockedConnectAndAHalfSentRequest) {
  auto runtime = make_runtime(data_dir());
  runtime->apply_local_control(true).wait();
  const std::uint16_t port = remembered_port();
  core_->hold_actions();
  auto blocked = testing::RawHttpConnection::open(port);
  ASSERT_TRUE(blocked.has_value());
  ASSERT_TRUE(blocked->send(http_request("POST", "/v1/devices/a/disconnect",
                                         {{"Host", "127.0.0.1:" + std::to_string(port)}, {"Authorization", "Bearer " + token()}})));
  ASSERT_TRUE(core_->wait_for_held(1));
  auto half_sent = testing::RawHttpConnection::open(port);
  ASSERT_TRUE(half_sent.has_value());
  ASSERT_TRUE(half_sent->send("GET /v1/state HTTP/1.1\r\nHost: 127.0.0.1:"));

  auto exit = std::async(std::launch::async, [&] { EXPECT_TRUE(runtime->stop_local_control(60s)); });
  // Only a hang fails this; the stop's own limits are a few seconds.
  ASSERT_EQ(exit.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(events().back(), kDisabled);
  EXPECT_FALSE(fs::exists(discovery_file()));
  EXPECT_FALSE(fs::exists(credential_file()));
}

// The exit's stop closes the runtime: an apply queued before it (a save behind a slow switch-off) is
// dropped, and one asked for after it (a save that ran late) changes nothing, so the service is not
// revived with a new token, discovery file and remembered port after the exit's last line.
TEST_F(LocalControlRuntimeTest, AppliesAfterTheExitsStopChangeNothing) {
  auto runtime = make_runtime(data_dir(), 60s);
  runtime->apply_local_control(true).wait();
  const std::uint16_t port = remembered_port();
  core_->hold_actions();
  auto connect = testing::RawHttpConnection::open(port);
  ASSERT_TRUE(connect.has_value());
  ASSERT_TRUE(connect->send(http_request("POST", "/v1/devices/a/connect",
                                         {{"Host", "127.0.0.1:" + std::to_string(port)}, {"Authorization", "Bearer " + token()}})));
  ASSERT_TRUE(core_->wait_for_held(1));
  // A switch-off held by the running connect, and a switch-on queued behind it.
  auto held_off = runtime->apply_local_control(false);
  ASSERT_TRUE(testing::eventually([&] { return runtime->runtime_status_snapshot().status == RuntimeStatusKind::Disabled; }));
  auto queued_on = runtime->apply_local_control(true);

  // The limit passes while the connect holds the switch-off; the stop goes on regardless.
  EXPECT_FALSE(runtime->stop_local_control(1ms));
  EXPECT_EQ(queued_on.wait_for(0s), std::future_status::ready) << "the queued switch-on was not dropped";
  core_->release_actions();
  ASSERT_TRUE(connect->read_response().has_value());
  held_off.wait();
  // Once the connect has answered and the switch-off finished, a second stop returns true.
  EXPECT_TRUE(runtime->stop_local_control(60s));

  const auto config_file = config::config_file_path_in(data_dir());
  const std::string config_bytes = read_file_bytes(config_file);
  clear_events();
  const testing::LogCapture log;
  // On the closed runtime, applies emit no event and write no log line. They leave the files
  // absent and the configuration bytes unchanged.
  runtime->apply_local_control(true).wait();
  runtime->apply_local_control(false).wait();
  EXPECT_EQ(runtime->runtime_status_snapshot(), RuntimeStatus{});
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(log.lines().empty()) << log.text();
  EXPECT_FALSE(fs::exists(discovery_file()));
  EXPECT_FALSE(fs::exists(credential_file()));
  EXPECT_EQ(read_file_bytes(config_file), config_bytes);
}

// Destroying a running runtime emits no disabled event, yet both files are removed.
TEST_F(LocalControlRuntimeTest, DestroyingTheRuntimeStopsTheServiceSilently) {
  {
    auto runtime = make_runtime(data_dir());
    runtime->apply_local_control(true).wait();
    clear_events();
  }
  EXPECT_TRUE(events().empty());
  EXPECT_FALSE(fs::exists(discovery_file()));
  EXPECT_FALSE(fs::exists(credential_file()));
}

}  // namespace
}  // namespace vantrel::local_control
