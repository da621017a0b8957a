/*
 * Tests a loopback HTTP control server against a fake core that records the actions it receives.
 * Starting the server writes a discovery file holding the bearer token and a credential file
 * holding only the token's hash. Each request passes an ordered series of checks: the query, the
 * Host, the Origin, the token, a 60-in-ten-seconds window and a limit of 32 requests in flight. It
 * then goes to a fixed route table, where connect and disconnect reach the core. The fixture's
 * start() must run before any request, because it sets the port and the token that the requests
 * use. Stopping the server waits a bounded time for running actions, then removes both files.
 */
#include "local_control/local_control_server.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <future>
#include <regex>
#include <thread>

#include <nlohmann/json.hpp>

#include "local_control/api_documents.hpp"
#include "local_control/bearer_token.hpp"
#include "support/fake_local_control_core.hpp"
#include "support/file_contents.hpp"
#include "support/log_capture.hpp"
#include "support/raw_http_client.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::local_control {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeLocalControlCore;
using testing::http_request;
using testing::RawHttpConnection;
using testing::RawHttpResponse;
using testing::read_file_bytes;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Keeps the permission bits and the set-id and sticky bits, so a regular file with st_mode 0100600
// gives 0600. A path that cannot be stat'ed gives 0, which never equals an expected mode.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
}

// Parsing without exceptions turns an empty or non-JSON body into a discarded value, so such a
// response yields an empty code instead of throwing.
std::string code_of(const RawHttpResponse& response) {
  const auto body = nlohmann::json::parse(response.body, nullptr, false);
  return body.is_object() && body.contains("code") ? body["code"].get<std::string>() : std::string();
}

// The short stop, keep-alive and drain limits let the stop tests finish within a few seconds.
ServerSettings quick_settings() {
  ServerSettings settings;
  settings.http.graceful_stop_limit = 1s;
  settings.http.keep_alive_timeout = 2s;
  settings.action_drain_limit = 1s;
  return settings;
}

// Threads started while it lives get stacks of this size instead of the system's default.
class DefaultThreadStack {
 public:
  // The current defaults are saved first, so the destructor can restore them. If they cannot be
  // read, the constructor throws before anything is changed.
  explicit DefaultThreadStack(std::size_t bytes) {
    if (::pthread_getattr_default_np(&saved_) != 0) throw std::runtime_error("no default thread attributes");
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstacksize(&attributes, bytes);
    ::pthread_setattr_default_np(&attributes);
    ::pthread_attr_destroy(&attributes);
  }
  // Only threads created while the object lives get the changed stack size. Threads that already
  // exist keep their stacks.
  ~DefaultThreadStack() {
    ::pthread_setattr_default_np(&saved_);
    ::pthread_attr_destroy(&saved_);
  }
  // Copies are forbidden because each copy would restore and destroy the same saved attributes
  // again.
  DefaultThreadStack(const DefaultThreadStack&) = delete;
  DefaultThreadStack& operator=(const DefaultThreadStack&) = delete;

 private:
  pthread_attr_t saved_;
};

// A socket that holds a loopback port for as long as it lives.
class PortHolder {
 public:
  // The address is left with port 0, so the system picks a free loopback port; getsockname then
  // reads that port back into the same struct.
  PortHolder() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd_.get(), 1) != 0 ||
        ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot hold a port");
    }
    // The port arrives in network byte order.
    port_ = ntohs(address.sin_port);
  }
  std::uint16_t port() const { return port_; }
  // Closing the socket frees the port for the server to bind, while port() still returns the
  // number.
  void release() { fd_.reset(); }

 private:
  platform::UniqueFd fd_;
  std::uint16_t port_ = 0;
};

// Each test gets a fresh temporary directory, a fake core and a credential store on the same
// credential path that the tests inspect. temp_ is declared before store_, so data_dir() is valid
// when store_ is built.
class LocalControlServerTest : public ::testing::Test {
 protected:
  // A failing ASSERT here returns from this helper only. A second call replaces the running server
  // and reads the new token, which the restart tests rely on.
  void start(ServerSettings settings = quick_settings(), std::optional<std::uint16_t> last_port = std::nullopt) {
    auto started = start_local_control_server({discovery_file(), core_, store_, last_port}, settings);
    ASSERT_TRUE(started.has_value());
    server_ = std::move(*started);
    port_ = server_->port();
    // The plain token is taken from the discovery file, because the credential file holds only its
    // hash.
    token_ = nlohmann::json::parse(read_file_bytes(discovery_file()))["token"].get<std::string>();
  }

  fs::path data_dir() const { return temp_ / "data"; }
  fs::path discovery_file() const { return data_dir() / "tovu-local.json"; }
  fs::path credential_file() const { return data_dir() / "external-control.json"; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  // These are the two headers that pass both the Host check and the token check.
  Headers authorized() const { return {{"Host", host()}, {"Authorization", "Bearer " + token_}}; }

  // On a missing response it records a failure and returns a default response, so the test
  // continues and its own status checks report the mismatch.
  RawHttpResponse exchange(const std::string& request) {
    auto response = testing::raw_http_exchange(port_, request);
    if (!response) {
      ADD_FAILURE() << "no response to:\n" << request;
      return {};
    }
    return *response;
  }

  RawHttpResponse send(std::string_view method, std::string_view target, const Headers& headers,
                       std::string_view body = {}) {
    return exchange(http_request(method, target, headers, body));
  }

  testing::TempDir temp_;
  std::shared_ptr<FakeLocalControlCore> core_ = std::make_shared<FakeLocalControlCore>();
  std::shared_ptr<CredentialStore> store_ = std::make_shared<CredentialStore>(data_dir() / "external-control.json", std::nullopt);
  std::unique_ptr<LocalControlServer> server_;
  std::uint16_t port_ = 0;
  std::string token_;
};

// The regex fixes the file's exact layout: two-space indent, key order, and a 43-character
// base64url token, which is the unpadded length of 32 bytes. Group 1 captures issuedAt for the
// comparison with the stored creation time.
TEST_F(LocalControlServerTest, WritesPrivateDiscoveryAndCredentialFilesAndRemovesThemAtStop) {
  start();
  EXPECT_EQ(server_->base_url(), "http://127.0.0.1:" + std::to_string(port_));
  const std::string discovery = read_file_bytes(discovery_file());
  const std::regex shape("\\{\n  \"version\": 1,\n  \"service\": \"vantrel-tovu\",\n  \"baseUrl\": \"http://127\\.0\\.0\\.1:" +
                         std::to_string(port_) + "\",\n  \"token\": \"[A-Za-z0-9_-]{43}\",\n  \"issuedAt\": ([0-9]+)\n\\}");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(discovery, match, shape)) << discovery;
  const auto credential = load_stored_credential(credential_file());
  ASSERT_TRUE(credential.has_value());
  EXPECT_EQ(credential->token_hash, lower_hex(sha256_of(token_)));
  EXPECT_LE(credential->created_at, std::stoull(match[1].str()));
  EXPECT_EQ(read_file_bytes(credential_file()).find(token_), std::string::npos);
  EXPECT_EQ(mode_of(discovery_file()), 0600u);
  EXPECT_EQ(mode_of(credential_file()), 0600u);
  EXPECT_EQ(mode_of(data_dir()), 0700u);

  // Stopping the server must delete both files, empty the shared store and close the listener.
  ASSERT_TRUE(server_->stop_server().has_value());
  EXPECT_FALSE(fs::exists(discovery_file()));
  EXPECT_FALSE(fs::exists(credential_file()));
  EXPECT_FALSE(store_->has_credential());
  EXPECT_FALSE(RawHttpConnection::open(port_).has_value());
}

TEST_F(LocalControlServerTest, ListensOnTheIpv4LoopbackAddressOnly) {
  start();
  EXPECT_TRUE(RawHttpConnection::open(port_).has_value());
  EXPECT_FALSE(RawHttpConnection::open(port_, "::1").has_value());
}

// One guard scenario, with the status it must get. The code field holds the expected error code,
// and the body is not checked when it is empty.
struct GuardCase {
  const char* name;
  std::string method;
  std::string target;
  Headers headers;  // "{host}" and "{token}" are filled in
  int status;
  std::string code;  // empty: not an error body
};

// The cases also fix the order of the checks. A bare "?" gives 400 even with a foreign Host, so
// the query is checked first. A missing Host gives 403 despite a valid token, so the Host comes
// before the token. A GET on connect gives 401 without a token and 405 with one, so the token
// comes before the method. Host matching is exact and case-sensitive, the port must match, and
// only the first Host or Authorization header counts.
TEST_F(LocalControlServerTest, GuardsTheDeviceRoutesInOrder) {
  start();
  const GuardCase cases[] = {
      {"valid", "GET", "/v1/state", {{"Host", "{host}"}, {"Authorization", "Bearer {token}"}}, 200, ""},
      {"bare question mark, even with a wrong Host", "GET", "/v1/state?", {{"Host", "evil:1"}}, 400, "invalid_request"},
      {"query", "GET", "/v1/state?a=1", {{"Host", "{host}"}, {"Authorization", "Bearer {token}"}}, 400, "invalid_request"},
      {"query on connect", "POST", "/v1/devices/d/connect?x", {{"Host", "{host}"}}, 400, "invalid_request"},
      {"no Host", "GET", "/v1/state", {{"Authorization", "Bearer {token}"}}, 403, "forbidden"},
      {"localhost Host", "GET", "/v1/state", {{"Host", "localhost:{port}"}, {"Authorization", "Bearer {token}"}}, 200, ""},
      {"LOCALHOST Host", "GET", "/v1/state", {{"Host", "LOCALHOST:{port}"}, {"Authorization", "Bearer {token}"}}, 403, "forbidden"},
      {"Host without port", "GET", "/v1/state", {{"Host", "127.0.0.1"}, {"Authorization", "Bearer {token}"}}, 403, "forbidden"},
      {"Host with another port", "GET", "/v1/state", {{"Host", "127.0.0.1:1"}, {"Authorization", "Bearer {token}"}}, 403, "forbidden"},
      {"rebinding 127.0.0.1.", "GET", "/v1/state", {{"Host", "127.0.0.1.:{port}"}, {"Authorization", "Bearer {token}"}}, 403, "forbidden"},
      {"rebinding localhost.", "GET", "/v1/state", {{"Host", "localhost.:{port}"}, {"Authorization", "Bearer {token}"}}, 403, "forbidden"},
      {"rebinding 127.1", "GET", "/v1/state", {{"Host", "127.1:{port}"}, {"Authorization", "Bearer {token}"}}, 403, "forbidden"},
      {"rebinding [::1]", "GET", "/v1/state", {{"Host", "[::1]:{port}"}, {"Authorization", "Bearer {token}"}}, 403, "forbidden"},
      {"rebinding 0x7f000001", "GET", "/v1/state", {{"Host", "0x7f000001:{port}"}, {"Authorization", "Bearer {token}"}}, 403, "forbidden"},
      {"rebinding user info", "GET", "/v1/state", {{"Host", "127.0.0.1:{port}@evil"}, {"Authorization", "Bearer {token}"}}, 403, "forbidden"},
      {"percent-encoded Host is not decoded", "GET", "/v1/state", {{"Host", "127.0.0.1%3A{port}"}, {"Authorization", "Bearer {token}"}}, 403, "forbidden"},
      {"Host with a byte above ASCII", "GET", "/v1/state", {{"Host", "{host}\xc3\xa9"}, {"Authorization", "Bearer {token}"}}, 403, "forbidden"},
      {"first Host decides (good first)", "GET", "/v1/state", {{"Host", "{host}"}, {"Host", "evil:1"}, {"Authorization", "Bearer {token}"}}, 200, ""},
      {"first Host decides (bad first)", "GET", "/v1/state", {{"Host", "evil:1"}, {"Host", "{host}"}, {"Authorization", "Bearer {token}"}}, 403, "forbidden"},
      {"Origin of the other loopback name", "GET", "/v1/state", {{"Host", "localhost:{port}"}, {"Origin", "http://127.0.0.1:{port}"}, {"Authorization", "Bearer {token}"}}, 200, ""},
      {"https Origin", "GET", "/v1/state", {{"Host", "{host}"}, {"Origin", "https://127.0.0.1:{port}"}, {"Authorization", "Bearer {token}"}}, 403, "forbidden"},
      {"foreign Origin", "POST", "/v1/devices/d/connect", {{"Host", "{host}"}, {"Origin", "http://evil.example"}, {"Authorization", "Bearer {token}"}}, 403, "forbidden"},
      {"no Authorization", "GET", "/v1/state", {{"Host", "{host}"}}, 401, "unauthorized"},
      {"lower-case scheme", "GET", "/v1/state", {{"Host", "{host}"}, {"Authorization", "bearer {token}"}}, 200, ""},
      {"two blanks", "GET", "/v1/state", {{"Host", "{host}"}, {"Authorization", "Bearer  {token}"}}, 401, "unauthorized"},
      {"scheme alone", "GET", "/v1/state", {{"Host", "{host}"}, {"Authorization", "Bearer"}}, 401, "unauthorized"},
      {"Basic scheme", "GET", "/v1/state", {{"Host", "{host}"}, {"Authorization", "Basic {token}"}}, 401, "unauthorized"},
      {"wrong token", "GET", "/v1/state", {{"Host", "{host}"}, {"Authorization", "Bearer x{token}"}}, 401, "unauthorized"},
      {"percent-encoded blank is not decoded", "GET", "/v1/state", {{"Host", "{host}"}, {"Authorization", "Bearer%20{token}"}}, 401, "unauthorized"},
      {"first Authorization decides", "GET", "/v1/state", {{"Host", "{host}"}, {"Authorization", "Bearer nope"}, {"Authorization", "Bearer {token}"}}, 401, "unauthorized"},
      {"GET on connect passes the guard, then 405", "GET", "/v1/devices/d/connect", {{"Host", "{host}"}, {"Authorization", "Bearer {token}"}}, 405, ""},
      {"GET on connect without token", "GET", "/v1/devices/d/connect", {{"Host", "{host}"}}, 401, "unauthorized"},
      {"POST on state", "POST", "/v1/state", {{"Host", "{host}"}, {"Authorization", "Bearer {token}"}}, 405, ""},
  };
  // Every occurrence of each placeholder is replaced in turn. The replacements never contain a
  // placeholder, so the inner loop ends. For example, "localhost:{port}" with port 40123 becomes
  // "localhost:40123".
  const auto fill = [&](std::string text) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"{host}", host()}, {"{token}", token_},
                                   {"{port}", std::to_string(port_)}}) {
      for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    }
    return text;
  };
  for (const GuardCase& c : cases) {
    Headers headers;
    for (const auto& [name, value] : c.headers) headers.emplace_back(name, fill(value));
    const RawHttpResponse response = send(c.method, c.target, headers);
    EXPECT_EQ(response.status, c.status) << c.name;
    if (!c.code.empty()) {
      EXPECT_EQ(code_of(response), c.code) << c.name;
      // WWW-Authenticate must appear exactly on 401 answers and on no other error.
      EXPECT_EQ(response.header("www-authenticate").has_value(), c.status == 401) << c.name;
    }
  }
  // The only accepted requests are state reads and the 405 answers, so no connect or disconnect
  // may have reached the core.
  EXPECT_TRUE(core_->calls().empty());
}

// An absolute-form target gets 404 with an empty body even when its authority names this server,
// and it never causes a state read.
TEST_F(LocalControlServerTest, AnAbsoluteFormTargetNeverReachesAHandler) {
  start();
  for (const std::string& target : {std::string("http://evil/v1/state"), "http://127.0.0.1:" + std::to_string(port_) + "/v1/state"}) {
    const RawHttpResponse response = send("GET", target, authorized());
    EXPECT_EQ(response.status, 404) << target;
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(send("POST", "http://evil/v1/devices/d/connect", authorized()).status, 404);
  }
  EXPECT_EQ(core_->state_reads(), 0u);
  EXPECT_TRUE(core_->calls().empty());
}

// 5 query refusals and 5 Host refusals are not counted. The 30 answers of 401 and the 30 answers
// of 200 fill the 60 slots, so the 61st counted request gets 429, without Retry-After.
TEST_F(LocalControlServerTest, RefusesThe61stCountedRequestWithinTenSeconds) {
  start();
  // Refusals before the window (query, Host) are not counted; 401 answers are.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(send("GET", "/v1/state?", authorized()).status, 400);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(send("GET", "/v1/state", {{"Host", "evil:1"}}).status, 403);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(send("GET", "/v1/state", {{"Host", host()}}).status, 401);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(send("GET", "/v1/state", authorized()).status, 200);
  const RawHttpResponse refused = send("GET", "/v1/state", authorized());
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(code_of(refused), "rate_limited");
  EXPECT_FALSE(refused.header("Retry-After").has_value());
  // The documents are outside the window.
  EXPECT_EQ(send("GET", "/api-docs", {{"Host", host()}}).status, 200);
}

TEST_F(LocalControlServerTest, AdmitsAgainOnceTheOldestEntryIsTenSecondsOld) {
  // An atomic behind a shared pointer lets the clock lambda stored in the settings and the test's
  // at() share one value. The server's threads may read that value while the test changes it.
  auto now = std::make_shared<std::atomic<std::chrono::steady_clock::time_point::rep>>(0);
  ServerSettings settings = quick_settings();
  settings.window_clock = [now] { return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(now->load())); };
  start(settings);
  // Converts milliseconds to ticks of the steady clock's duration.
  const auto at = [&](std::chrono::milliseconds t) { now->store(std::chrono::steady_clock::duration(t).count()); };
  at(0ms);
  EXPECT_EQ(send("GET", "/v1/state", authorized()).status, 200);
  at(500ms);
  // The window now holds 60 entries: one at 0 ms and 59 at 500 ms.
  for (int i = 1; i < 60; ++i) ASSERT_EQ(send("GET", "/v1/state", authorized()).status, 200);
  at(9999ms);
  // At 9999 ms the oldest entry is still younger than ten seconds, so the request is refused.
  EXPECT_EQ(send("GET", "/v1/state", authorized()).status, 429);
  at(10000ms);
  // At 10000 ms the entry from 0 ms leaves the window. This admits exactly one request, and the
  // next one meets 60 entries again. The one admission also shows that the 429 at 9999 ms took no
  // slot.
  EXPECT_EQ(send("GET", "/v1/state", authorized()).status, 200);
  EXPECT_EQ(send("GET", "/v1/state", authorized()).status, 429);
}

// The fake core holds every action, so 32 connects, each on its own connection, stay in flight.
// wait_for_held(32) makes sure all of them reached the core before the 33rd request is sent.
// Counting 34 requests in all stays under the window's 60.
TEST_F(LocalControlServerTest, RefusesThe33rdConcurrentRequestAtOnce) {
  start();
  core_->hold_actions();
  std::vector<RawHttpConnection> running;
  for (int i = 0; i < 32; ++i) {
    auto connection = RawHttpConnection::open(port_);
    ASSERT_TRUE(connection.has_value());
    ASSERT_TRUE(connection->send(http_request("POST", "/v1/devices/d" + std::to_string(i) + "/connect", authorized())));
    running.push_back(std::move(*connection));
  }
  ASSERT_TRUE(core_->wait_for_held(32));

  const RawHttpResponse refused = send("GET", "/v1/state", authorized());
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(code_of(refused), "rate_limited");

  core_->release_actions();
  for (RawHttpConnection& connection : running) {
    const auto answer = connection.read_response();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 200);
  }
  EXPECT_EQ(send("GET", "/v1/state", authorized()).status, 200);
}

// The store is shared with the server, so revoking the credential refuses the token at once,
// without a restart. A restart issues a new token, and the old one stays refused.
TEST_F(LocalControlServerTest, ARevokedOrReplacedTokenIsRefused) {
  start();
  ASSERT_EQ(send("GET", "/v1/state", authorized()).status, 200);
  ASSERT_TRUE(store_->revoke_credential().has_value());
  EXPECT_EQ(send("GET", "/v1/state", authorized()).status, 401);

  ASSERT_TRUE(server_->stop_server().has_value());
  const std::string first_token = token_;
  start();
  EXPECT_NE(token_, first_token);
  EXPECT_EQ(send("GET", "/v1/state", authorized()).status, 200);
  EXPECT_EQ(send("GET", "/v1/state", {{"Host", host()}, {"Authorization", "Bearer " + first_token}}).status, 401);
}

// The body has no whitespace and a fixed key order. The fields the test leaves unset appear as
// stale false and error null.
TEST_F(LocalControlServerTest, AnswersTheStateAsCompactJson) {
  ExternalState state;
  state.statusSequence = 3;
  state.probed = true;
  state.devices.push_back({"d1", "Pixel", "usb", "ABC", "connected"});
  core_->set_state(state);
  start();
  const RawHttpResponse response = send("GET", "/v1/state", authorized());
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.header("Content-Type"), "application/json");
  EXPECT_EQ(response.body, R"({"protocolVersion":1,"statusSequence":3,"probed":true,"stale":false,"error":null,)"
                           R"("devices":[{"id":"d1","alias":"Pixel","kind":"usb","connectionId":"ABC","status":"connected"}]})");
}

TEST_F(LocalControlServerTest, RunsConnectAndDisconnectOnlyWithAnEmptyBody) {
  // Makes the fake core answer "device not found" for the id "gone" only.
  core_->set_answer("gone", std::unexpected(ApiErrorKind::DeviceNotFound));
  start();
  // The path segment is percent-decoded before the core sees it, and the encoded slash stays part
  // of the id instead of splitting the path.
  const RawHttpResponse connected = send("POST", "/v1/devices/a%20b%2Fc/connect", authorized());
  EXPECT_EQ(connected.status, 200);
  EXPECT_EQ(connected.body, R"({"deviceId":"a b/c","status":"connected","changed":true,"warning":null})");

  Headers with_length = authorized();
  with_length.emplace_back("Content-Length", "0");
  EXPECT_EQ(send("POST", "/v1/devices/d/disconnect", with_length).status, 200);

  Headers json_body = authorized();
  json_body.emplace_back("Content-Type", "application/json");
  json_body.emplace_back("Content-Length", "2");
  // Any non-empty body is refused, even valid JSON with a JSON content type.
  const RawHttpResponse with_body = send("POST", "/v1/devices/x/connect", json_body, "{}");
  EXPECT_EQ(with_body.status, 400);
  EXPECT_EQ(code_of(with_body), "invalid_request");

  Headers too_long = authorized();
  too_long.emplace_back("Content-Length", "16385");
  // A body of 16385 bytes, one more than 16 KiB, gets 413 with no JSON error code.
  const RawHttpResponse oversize = send("POST", "/v1/devices/y/connect", too_long, std::string(16385, 'x'));
  EXPECT_EQ(oversize.status, 413);
  EXPECT_EQ(code_of(oversize), "");

  const RawHttpResponse missing = send("POST", "/v1/devices/gone/disconnect", authorized());
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, R"({"code":"device_not_found","message":"设备不存在。","retryable":false})");

  // %FF decodes to a byte that is not valid UTF-8, which gives 400 without a JSON code.
  const RawHttpResponse not_text = send("POST", "/v1/devices/%FF/connect", authorized());
  EXPECT_EQ(not_text.status, 400);
  EXPECT_EQ(code_of(not_text), "");

  // Only three requests reached the core; those refused for their body, their size or their
  // encoding did not.
  EXPECT_EQ(core_->calls(), (std::vector<std::string>{"connect:a b/c", "disconnect:d", "disconnect:gone"}));
}

TEST_F(LocalControlServerTest, AnIdLongerThanAnyTheProgramMakesIsNotFoundBeforeAnyWork) {
  // Small worker stacks, so that work that grew with the id's length would end the process.
  DefaultThreadStack small_stacks(4 * 1024 * 1024);
  start();
  // "dev-" plus two maximum 64-bit unsigned values, 45 characters in all, which is still accepted
  // and reaches the core.
  const std::string longest = "dev-18446744073709551615-18446744073709551615";
  EXPECT_EQ(send("POST", "/v1/devices/" + longest + "/connect", authorized()).status, 200);
  std::string encoded;
  // 2700 copies of "%61" make a target of 8100 characters that decodes to 2700 letters; each form
  // must be refused without reaching the core.
  for (int i = 0; i < 2700; ++i) encoded += "%61";
  for (const std::string& id : {longest + "0", std::string(8100, 'a'), encoded}) {
    for (const char* action : {"connect", "disconnect"}) {
      const RawHttpResponse response = send("POST", "/v1/devices/" + id + "/" + action, authorized());
      EXPECT_EQ(response.status, 404) << id.size() << " " << action;
      EXPECT_EQ(code_of(response), "device_not_found") << id.size() << " " << action;
    }
  }
  EXPECT_EQ(core_->calls(), std::vector<std::string>{"connect:" + longest});
  // A final state read shows the server still answers after the long ids.
  EXPECT_EQ(send("GET", "/v1/state", authorized()).status, 200);
}

TEST_F(LocalControlServerTest, RangesAreIgnoredOnEveryRoute) {
  ExternalState state;
  state.devices.push_back({"d1", "Pixel", "usb", "ABC", "connected"});
  core_->set_state(state);
  start();
  const std::string whole_state = send("GET", "/v1/state", authorized()).body;
  std::string many = "bytes=0-0";
  // Builds "bytes=0-0" followed by 1599 more ",0-0", which makes 1600 ranges.
  for (int i = 1; i < 1600; ++i) many += ",0-0";
  const struct {
    const char* name;
    std::string target;
    Headers headers;
    std::string body;
  } cases[] = {
      {"state, one range", "/v1/state", {{"Host", host()}, {"Authorization", "Bearer " + token_}, {"Range", "bytes=0-4"}}, whole_state},
      {"state, a range that cannot be read", "/v1/state", {{"Host", host()}, {"Authorization", "Bearer " + token_}, {"Range", "bytes=x-y"}}, whole_state},
      {"document, 1600 ranges without a token", "/api-docs/openapi.json", {{"Host", host()}, {"Range", many}}, openapi_document()},
      {"page, a suffix range", "/api-docs", {{"Host", host()}, {"range", "bytes=-10"}}, api_docs_page()},
  };
  // Every route returns the whole body with 200 and no Content-Range, whatever the Range header
  // holds, and the header name is matched without regard to case.
  for (const auto& c : cases) {
    const RawHttpResponse response = send("GET", c.target, c.headers);
    EXPECT_EQ(response.status, 200) << c.name;
    EXPECT_EQ(response.body, c.body) << c.name;
    EXPECT_FALSE(response.header("Content-Range").has_value()) << c.name;
  }
  // A refusal stays the guard's own.
  EXPECT_EQ(send("GET", "/v1/state", {{"Host", "evil:1"}, {"Range", "bytes=x"}}).status, 403);
}

TEST_F(LocalControlServerTest, ConflictingBodyLengthsAreRefusedAndTheConnectionClosed) {
  start();
  const std::string next = http_request("GET", "/v1/state", authorized());
  const struct {
    const char* name;
    std::string request;
  } cases[] = {
      {"Content-Length and Transfer-Encoding",
       http_request("POST", "/v1/devices/d/connect",
                    {{"Host", host()}, {"Authorization", "Bearer " + token_}, {"Content-Length", "5"}, {"Transfer-Encoding", "chunked"}},
                    "0\r\n\r\n")},
      {"Transfer-Encoding and Content-Length on a read",
       http_request("GET", "/v1/state",
                    {{"Host", host()}, {"Authorization", "Bearer " + token_}, {"Transfer-Encoding", "chunked"}, {"content-length", "0"}},
                    "0\r\n\r\n")},
      {"two different Content-Length values",
       http_request("POST", "/v1/devices/d/connect",
                    {{"Host", host()}, {"Authorization", "Bearer " + token_}, {"Content-Length", "0"}, {"Content-Length", "5"}},
                    "hello")},
  };
  for (const auto& c : cases) {
    auto connection = RawHttpConnection::open(port_);
    ASSERT_TRUE(connection.has_value());
    ASSERT_TRUE(connection->send(c.request + next));
    const auto refused = connection->read_response();
    ASSERT_TRUE(refused.has_value()) << c.name;
    EXPECT_EQ(refused->status, 400) << c.name;
    EXPECT_EQ(code_of(*refused), "invalid_request") << c.name;
    EXPECT_EQ(refused->header("Connection"), "close") << c.name;
    EXPECT_TRUE(connection->wait_until_closed(5s)) << c.name;
  }
  EXPECT_TRUE(core_->calls().empty());
  EXPECT_EQ(core_->state_reads(), 0u);

  // The same length twice is one length.
  Headers twice = authorized();
  // Two equal Content-Length values count as one, so this connect is accepted.
  twice.emplace_back("Content-Length", "0");
  twice.emplace_back("Content-Length", "0");
  EXPECT_EQ(send("POST", "/v1/devices/d/connect", twice).status, 200);
}

TEST_F(LocalControlServerTest, AnswersPathsOutsideTheTableWith404BehindTheHostCheck) {
  start();
  // Routing matches the raw path exactly and is case-sensitive. A trailing slash, an empty id, an
  // extra segment or an encoded letter such as %73 all miss the table.
  for (const std::string target : {"/", "/v1/state/", "/v1/devices//connect", "/v1/devices/d/connect/x", "/v1/%73tate",
                                   "/api-docs/", "/V1/state"}) {
    const RawHttpResponse found = send("GET", target, authorized());
    EXPECT_EQ(found.status, 404) << target;
    EXPECT_TRUE(found.body.empty()) << target;
  }
  // An unknown path with a foreign Host gets the Host refusal, not 404, so the Host check runs
  // first.
  const RawHttpResponse foreign = send("GET", "/", {{"Host", "192.168.0.10:" + std::to_string(port_)}});
  EXPECT_EQ(foreign.status, 403);
  EXPECT_EQ(code_of(foreign), "forbidden");
}

// The documents need only a valid Host, not a token. A query is allowed on the page even though
// device routes refuse one.
TEST_F(LocalControlServerTest, ServesTheDocumentsBehindTheHostCheckOnly) {
  start();
  const RawHttpResponse json = send("GET", "/api-docs/openapi.json", {{"Host", host()}});
  EXPECT_EQ(json.status, 200);
  EXPECT_EQ(json.header("Content-Type"), "application/json");
  EXPECT_EQ(json.body, openapi_document());

  const RawHttpResponse page = send("GET", "/api-docs?lang=en", {{"Host", "localhost:" + std::to_string(port_)}});
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page.body, api_docs_page());

  EXPECT_EQ(send("POST", "/api-docs", {{"Host", host()}}).status, 405);
  // A foreign name, or the loopback address with another port, gets a JSON 403 even on the HTML
  // page route.
  for (const std::string& bad_host : {"evil.example:" + std::to_string(port_), std::string("127.0.0.1:1")}) {
    const RawHttpResponse refused = send("GET", "/api-docs", {{"Host", bad_host}});
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.header("Content-Type"), "application/json");
    EXPECT_EQ(code_of(refused), "forbidden");
  }
}

// Three requests on one connection show that keep-alive works. The POST without a token then gets
// 401 with its two-byte body unread, so the server closes the connection and never answers the
// pipelined GET.
TEST_F(LocalControlServerTest, KeepsAConnectionAliveUnlessABodyWasLeftUnread) {
  start();
  auto connection = RawHttpConnection::open(port_);
  ASSERT_TRUE(connection.has_value());
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(connection->send(http_request("GET", "/v1/state", authorized())));
    const auto answer = connection->read_response();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 200);
  }
  // A refusal leaves the body unread, so the connection cannot carry another request.
  ASSERT_TRUE(connection->send(http_request("POST", "/v1/devices/d/connect", {{"Host", host()}, {"Content-Length", "2"}}, "{}") +
                               http_request("GET", "/v1/state", authorized())));
  const auto refused = connection->read_response();
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->status, 401);
  EXPECT_EQ(refused->header("Connection"), "close");
  EXPECT_TRUE(connection->wait_until_closed(5s));
}

TEST_F(LocalControlServerTest, AStopWaitsForARunningConnectAndRefusesNewOnes) {
  ServerSettings patient = quick_settings();
  // A 60-second drain limit makes sure the stop can only finish once the held connect is released.
  patient.action_drain_limit = 60s;
  start(patient);
  // Only connects for device "a" are held, so the connects for "b" below finish at once while the
  // gate is still open.
  core_->hold_actions("a");
  auto running = RawHttpConnection::open(port_);
  ASSERT_TRUE(running.has_value());
  ASSERT_TRUE(running->send(http_request("POST", "/v1/devices/a/connect", authorized())));
  ASSERT_TRUE(core_->wait_for_held(1));

  auto stopped = std::async(std::launch::async, [&] { return server_->stop_server(); });
  // The gate closes first; the server still answers until the running connect is done. The stop runs on
  // a thread of its own, which a loaded machine may start late, so the connects go on until it has closed
  // the gate; they are spaced so that, counted with the two other requests, they stay within the request
  // window (60 in ten seconds) however long that takes.
  RawHttpResponse late;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  for (;;) {
    late = send("POST", "/v1/devices/b/connect", authorized());
    if (late.status != 200 || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(200ms);
  }
  // After the gate closes, new actions get 503, reads are still served, and the stop is still
  // waiting.
  EXPECT_EQ(late.status, 503);
  EXPECT_EQ(code_of(late), "service_unavailable");
  EXPECT_EQ(send("GET", "/v1/state", authorized()).status, 200);
  EXPECT_EQ(stopped.wait_for(0s), std::future_status::timeout);

  core_->release_actions();
  const auto answer = running->read_response();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status, 200);
  // The stop succeeds once the held connect finishes, and no action was given up.
  EXPECT_TRUE(stopped.get().has_value());
  EXPECT_EQ(core_->given_up(), 0u);
  EXPECT_FALSE(fs::exists(discovery_file()));
}

// With the one-second drain limit from quick_settings, the held connect is never released. The
// stop must give up exactly that one action and close both the half-sent connection and the idle
// connection.
TEST_F(LocalControlServerTest, AStopNeverHangsOnABlockedConnectOrAHalfSentRequest) {
  start();
  core_->hold_actions();
  auto blocked = RawHttpConnection::open(port_);
  ASSERT_TRUE(blocked.has_value());
  ASSERT_TRUE(blocked->send(http_request("POST", "/v1/devices/a/connect", authorized())));
  ASSERT_TRUE(core_->wait_for_held(1));
  auto half_sent = RawHttpConnection::open(port_);
  ASSERT_TRUE(half_sent.has_value());
  ASSERT_TRUE(half_sent->send("POST /v1/devices/a/connect HTTP/1.1\r\nHost: " + host() + "\r\nContent-Le"));
  auto idle = RawHttpConnection::open(port_);
  ASSERT_TRUE(idle.has_value());

  auto stopped = std::async(std::launch::async, [&] { return server_->stop_server(); });
  // Only a hang fails this; the stop's own limits are a few seconds.
  ASSERT_EQ(stopped.wait_for(60s), std::future_status::ready);
  EXPECT_TRUE(stopped.get().has_value());
  EXPECT_EQ(core_->given_up(), 1u);
  EXPECT_TRUE(half_sent->wait_until_closed(5s));
  EXPECT_TRUE(idle->wait_until_closed(5s));
  EXPECT_FALSE(fs::exists(discovery_file()));
  EXPECT_FALSE(fs::exists(credential_file()));
}

TEST_F(LocalControlServerTest, TriesTheRememberedPortFirst) {
  // Finds a free port and then releases it, so the server can take it as the remembered port.
  PortHolder free_port;
  const std::uint16_t remembered = free_port.port();
  free_port.release();
  start(quick_settings(), remembered);
  EXPECT_EQ(port_, remembered);
  ASSERT_TRUE(server_->stop_server().has_value());

  // This holder keeps its port bound, so the server must choose another port and log exactly one
  // warning naming the taken port.
  PortHolder taken;
  testing::LogCapture log;
  start(quick_settings(), taken.port());
  EXPECT_NE(port_, taken.port());
  EXPECT_EQ(send("GET", "/v1/state", authorized()).status, 200);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[WARN] [local-control] 上次端口 " + std::to_string(taken.port()) + " 不可用，改用新端口");
}

TEST_F(LocalControlServerTest, RevokesTheNewCredentialWhenTheDiscoveryFileCannotBeWritten) {
  // A directory at the discovery file's path makes writing the file fail. The credential created
  // just before must then be revoked: the file is gone, the store is empty, and exactly one error
  // line is logged.
  fs::create_directories(discovery_file() / "in-the-way");
  testing::LogCapture log;
  const auto started = start_local_control_server({discovery_file(), core_, store_, std::nullopt}, quick_settings());
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error(), ApiErrorKind::InternalError);
  EXPECT_FALSE(fs::exists(credential_file()));
  EXPECT_FALSE(store_->has_credential());
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("[ERROR] [local-control] 写入本地发现文件失败：")) << lines[0];
}

}  // namespace
}  // namespace vantrel::local_control
