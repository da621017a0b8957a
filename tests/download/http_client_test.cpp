/*
 * Exercises HttpClient against a local server that speaks both HTTP and HTTPS under a test CA,
 * covering bodies, request headers, status texts, redirect rules, time-outs, connection failures,
 * body caps, streaming into a BodySink, and interruption by an InstallJob or a stop token. Each
 * test builds its own LoopbackReleaseServer and registers paths with serve, status, redirect,
 * redirect_chain or route. It then calls get_bytes or fetch and compares the FetchError
 * alternative it gets back. In these tests a FetchFailure carries its text plus a flag that is
 * true only for failures before a response head arrives (time-outs, refused connections, untrusted
 * certificates) and false for status, redirect and body failures.
 */
#include "download/http_client.hpp"

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/eventually.hpp"
#include "support/loopback_release_server.hpp"

namespace vantrel::download {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackReleaseServer;
using testing::Route;

// Short limits so that the time-out cases finish quickly; stalls in the server last far longer.
HttpClientSettings quick_settings(const LoopbackReleaseServer& server) {
  // Connect 1.5 s and read 0.7 s are far below the server's 30 s stalls, so a stall ends on a
  // limit within about a second; the 60 s total limit stays out of the way.
  HttpClientSettings settings;
  settings.limits.connect = 1'500ms;
  settings.limits.read = 700ms;
  settings.limits.total = 60s;
  // With the server's CA file the client trusts the certificate served at https_base; the
  // connect-failure test builds a client without it to show the opposite.
  settings.ca_file = server.ca_file();
  return settings;
}

HttpClient client_for(const LoopbackReleaseServer& server) {
  auto client = build_http_client(quick_settings(server));
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
  // returning void.
  EXPECT_TRUE(client.has_value());
  return std::move(*client);
}

// Turns a result into its FetchFailure for comparison: a success or an Interruption is recorded as
// a test failure and yields a default FetchFailure, so the caller's equality check also fails
// instead of std::get throwing.
FetchFailure failure_of(const std::expected<std::string, FetchError>& result) {
  EXPECT_FALSE(result.has_value());
  if (result.has_value()) return {};
  EXPECT_TRUE(std::holds_alternative<FetchFailure>(result.error()));
  if (!std::holds_alternative<FetchFailure>(result.error())) return {};
  return std::get<FetchFailure>(result.error());
}

void wait_for_hit(const LoopbackReleaseServer& server, std::string_view path) {
  // Polls every 5 ms, up to 1000 times (about 5 s), until the server has counted a request for the
  // path; the assert then fails if none came.
  for (int i = 0; i < 1000 && server.hits(path) == 0; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_GT(server.hits(path), 0u);
}

TEST(HttpClientTest, ReadsBodiesOverHttpAndVerifiedHttps) {
  LoopbackReleaseServer server;
  server.serve("/feed", R"({"tag_name":"v5.1"})", "application/json");
  auto client = client_for(server);
  EXPECT_EQ(client.get_bytes(server.http_base() + "/feed"), R"({"tag_name":"v5.1"})");
  EXPECT_EQ(client.get_bytes(server.https_base() + "/feed"), R"({"tag_name":"v5.1"})");
}

TEST(HttpClientTest, SendsOnlyItsOwnAgentAndAccept) {
  LoopbackReleaseServer server;
  server.serve("/feed", "{}");
  auto client = client_for(server);
  ASSERT_TRUE(client.get_bytes(server.https_base() + "/feed").has_value());
  const auto requests = server.requests();
  // Exactly one request: the client made no extra or repeated request for this fetch.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].scheme, "https");
  EXPECT_EQ(requests[0].headers.at("user-agent"), "Vantrel");
  EXPECT_EQ(requests[0].headers.at("accept"), "*/*");
  std::vector<std::string> names;
  for (const auto& [name, value] : requests[0].headers) names.push_back(name);
  // Exactly three names in alphabetical order, so nothing was sent beyond accept, host and
  // user-agent.
  EXPECT_EQ(names, (std::vector<std::string>{"accept", "host", "user-agent"}));
}

TEST(HttpClientTest, StatusesOutsideSuccessReadAsTheirTextsAndNeverMarkTheChannel) {
  LoopbackReleaseServer server;
  const std::pair<int, const char*> cases[] = {
      {403, "HTTP 403（可能被限流）"}, {404, "HTTP 404（资产不存在）"}, {429, "HTTP 429（可能被限流）"},
      {500, "HTTP 500"},               {304, "HTTP 304"},               {204, "ok"},
  };
  auto client = client_for(server);
  // Each status is served on its own path by one reused client; 204 is a success with an empty
  // body, and 304 without a Location reads as a plain status like 500.
  for (const auto& [status, text] : cases) {
    const std::string path = "/status/" + std::to_string(status);
    server.status(path, status);
    const auto result = client.get_bytes(server.http_base() + path);
    if (status == 204) {
      EXPECT_EQ(result, "") << status;
      continue;
    }
    // Every non-success status comes back with its text and the flag false.
    EXPECT_EQ(failure_of(result), (FetchFailure{text, false})) << status;
  }
}

TEST(HttpClientTest, UnknownPathsOfThisServerAnswer404) {
  LoopbackReleaseServer server;
  auto client = client_for(server);
  EXPECT_EQ(failure_of(client.get_bytes(server.https_base() + "/nothing")).message, "HTTP 404（资产不存在）");
}

TEST(HttpClientTest, FollowsTenRedirectsButNotEleven) {
  LoopbackReleaseServer server;
  server.serve("/final", "arrived");
  server.redirect_chain("/ten", 10, "/final");
  server.redirect_chain("/eleven", 11, "/final");
  auto client = client_for(server);
  // Ten hops reach /final; eleven fail with the redirect-limit text before /final is requested,
  // which is why /final is counted only once, from the ten-hop chain.
  EXPECT_EQ(client.get_bytes(server.https_base() + "/ten"), "arrived");
  EXPECT_EQ(failure_of(client.get_bytes(server.https_base() + "/eleven")),
            (FetchFailure{"网络错误：重定向超过 10 次", false}));
  EXPECT_EQ(server.hits("/final"), 1u);
}

TEST(HttpClientTest, RefusesARedirectFromHttpsToHttpAnywhereInTheChain) {
  LoopbackReleaseServer server;
  server.serve("/asset", "bytes");
  server.redirect("/down", server.http_base() + "/asset");
  server.redirect("/up", server.https_base() + "/down");
  auto client = client_for(server);
  const FetchFailure refused{"网络错误：拒绝从 https 重定向到 http", false};
  // /down, reached over https, points at the http /asset, so it is refused before /asset is
  // fetched.
  EXPECT_EQ(failure_of(client.get_bytes(server.https_base() + "/down")), refused);
  // http -> https is fine, but the later https -> http hop is still refused.
  EXPECT_EQ(failure_of(client.get_bytes(server.http_base() + "/up")), refused);
  // Neither request reached /asset: the refusal happens before the http hop is made.
  EXPECT_EQ(server.hits("/asset"), 0u);
}

TEST(HttpClientTest, FollowsRelativeAndCrossSchemeUpgradeRedirects) {
  LoopbackReleaseServer server;
  server.serve("/releases/asset", "bytes");
  // The relative Location "asset" resolves against /releases/latest to /releases/asset.
  server.redirect("/releases/latest", "asset", 301);
  server.redirect("/plain", server.https_base() + "/releases/latest", 307);
  auto client = client_for(server);
  // Path: http /plain, a 307 up to https /releases/latest, then the relative 301 to
  // /releases/asset.
  EXPECT_EQ(client.get_bytes(server.http_base() + "/plain"), "bytes");
}

TEST(HttpClientTest, ARedirectWithoutLocationIsAStatus) {
  LoopbackReleaseServer server;
  server.status("/moved", 302);
  auto client = client_for(server);
  EXPECT_EQ(failure_of(client.get_bytes(server.http_base() + "/moved")), (FetchFailure{"HTTP 302", false}));
}

TEST(HttpClientTest, TimeOutsBeforeTheResponseMarkTheChannel) {
  LoopbackReleaseServer server;
  // The head is held back for 30 s, far beyond the 0.7 s read limit.
  server.route("/slow", Route{.body = "late", .stall_before_headers = 30s});
  auto client = client_for(server);
  // The same marked time-out text whether the wait is for the head, the TLS handshake or an
  // unanswered plain connection.
  const FetchFailure marked{"请求超时", true};
  // No answer at all after the request was sent.
  EXPECT_EQ(failure_of(client.get_bytes(server.http_base() + "/slow")), marked);
  EXPECT_EQ(failure_of(client.get_bytes(server.https_base() + "/slow")), marked);
  // The TLS handshake never completes: a connect time-out.
  EXPECT_EQ(failure_of(client.get_bytes(server.silent_base("https") + "/feed")), marked);
  // A plain connection that is never answered.
  EXPECT_EQ(failure_of(client.get_bytes(server.silent_base("http") + "/feed")), marked);
}

TEST(HttpClientTest, FailuresToConnectMarkTheChannel) {
  LoopbackReleaseServer server;
  server.serve("/feed", "{}");
  // These fail at once; generous limits keep a slow handshake on a loaded machine from timing out first.
  HttpClientSettings settings = quick_settings(server);
  settings.limits.connect = 20s;
  settings.limits.read = 20s;
  auto client = build_http_client(settings);
  ASSERT_TRUE(client.has_value());
  const FetchFailure marked{"无法建立连接", true};
  // Nothing listens at refused_base, so the connection fails at once with the marked text.
  EXPECT_EQ(failure_of(client->get_bytes(server.refused_base() + "/feed")), marked);

  // Without the test CA the server's certificate is not trusted.
  auto untrusting = build_http_client(HttpClientSettings{.limits = settings.limits});
  ASSERT_TRUE(untrusting.has_value());
  EXPECT_EQ(failure_of(untrusting->get_bytes(server.https_base() + "/feed")), marked);
  // Nor is it for another name than the one it was made for.
  const std::string other_name = "https://127.0.0.2:" + server.https_base().substr(server.https_base().rfind(':') + 1);
  EXPECT_EQ(failure_of(client->get_bytes(other_name + "/feed")), marked);
}

TEST(HttpClientTest, BodyFailuresNeverMarkTheChannel) {
  LoopbackReleaseServer server;
  const std::string body(100'000, 'x');
  // 40,000 of 100,000 bytes come, then a 30 s pause: the read limit ends it after the head, so the
  // flag is false.
  server.route("/stall", Route{.body = body, .stall_after = 40'000, .stall = 30s});
  // The connection is closed after 40,000 bytes of a body announced as longer, which gives the
  // body-read failure text.
  server.route("/cut", Route{.body = body, .truncate_after = 40'000});
  auto client = client_for(server);
  EXPECT_EQ(failure_of(client.get_bytes(server.http_base() + "/stall")), (FetchFailure{"请求超时", false}));
  EXPECT_EQ(failure_of(client.get_bytes(server.https_base() + "/stall")), (FetchFailure{"请求超时", false}));
  EXPECT_EQ(failure_of(client.get_bytes(server.http_base() + "/cut")), (FetchFailure{"响应内容读取失败", false}));
  EXPECT_EQ(failure_of(client.get_bytes(server.https_base() + "/cut")), (FetchFailure{"响应内容读取失败", false}));
}

TEST(HttpClientTest, SlowPiecesWithinTheReadLimitAreFine) {
  LoopbackReleaseServer server;
  // Four pieces of 300, 300, 300 and 100 bytes with 200 ms pauses; each pause is below the 0.7 s
  // read limit.
  server.route("/slow", Route{.body = std::string(1000, 'a'), .pieces = {300, 300, 300, 100}, .piece_pause = 200ms});
  auto client = client_for(server);
  EXPECT_EQ(client.get_bytes(server.https_base() + "/slow"), std::string(1000, 'a'));
}

TEST(HttpClientTest, SmallBodiesAreCappedWithOrWithoutAnAnnouncedLength) {
  // 4 MiB, as the message says.
  constexpr std::size_t kCap = 4 * 1024 * 1024;
  LoopbackReleaseServer server;
  // One byte over the 4 MiB cap, served once with a length header and once without one.
  const std::string big(kCap + 1, 'b');
  server.serve("/announced", big);
  server.route("/chunked", Route{.body = big, .announce_length = false});
  server.route("/exact", Route{.body = std::string(kCap, 'c'), .announce_length = false});
  auto client = client_for(server);
  const FetchFailure too_large{"响应内容超过 4 MiB 上限，已停止读取", false};
  EXPECT_EQ(failure_of(client.get_bytes(server.http_base() + "/announced")), too_large);
  EXPECT_EQ(failure_of(client.get_bytes(server.http_base() + "/chunked")), too_large);
  // Exactly kCap bytes pass, so a body of the cap's size is accepted and only larger ones are
  // refused.
  const auto exact = client.get_bytes(server.http_base() + "/exact");
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->size(), kCap);
}

// Collects what a streaming caller sees.
class RecordingSink final : public BodySink {
 public:
  std::expected<void, std::string> begin(const ResponseHead& head) override {
    heads.push_back(head);
    return {};
  }
  std::expected<void, std::string> write(std::span<const char> piece) override {
    received += piece.size();
    // The check is strictly greater: with fail_after 1000, the first write that takes the running
    // count past 1000 bytes fails, and its text ends the transfer.
    if (fail_after && received > *fail_after) return std::unexpected("写入临时文件失败：磁盘已满");
    return {};
  }
  std::vector<ResponseHead> heads;
  std::size_t received = 0;
  std::optional<std::size_t> fail_after;
};

TEST(HttpClientTest, StreamsWithTheAnnouncedLengthOrWithout) {
  LoopbackReleaseServer server;
  server.serve("/known", std::string(5000, 'k'));
  server.route("/unknown", Route{.body = std::string(5000, 'u'), .announce_length = false});
  auto client = client_for(server);
  RecordingSink known;
  ASSERT_TRUE(client.fetch(server.https_base() + "/known", known).has_value());
  ASSERT_EQ(known.heads.size(), 1u);
  EXPECT_EQ(known.heads[0].status, 200);
  // content_length holds the announced length; the route without one gives nullopt at 240, while
  // the bytes still add up to 5000.
  EXPECT_EQ(known.heads[0].content_length, 5000u);
  EXPECT_EQ(known.received, 5000u);
  RecordingSink unknown;
  ASSERT_TRUE(client.fetch(server.https_base() + "/unknown", unknown).has_value());
  EXPECT_EQ(unknown.heads.at(0).content_length, std::nullopt);
  EXPECT_EQ(unknown.received, 5000u);
}

TEST(HttpClientTest, ASinkFailureEndsTheTransferWithItsText) {
  LoopbackReleaseServer server;
  server.serve("/asset", std::string(2'000'000, 'a'));
  auto client = client_for(server);
  RecordingSink sink;
  sink.fail_after = 1000;
  const auto result = client.fetch(server.http_base() + "/asset", sink);
  ASSERT_FALSE(result.has_value());
  // The sink's own text comes back as a FetchFailure with the flag false.
  EXPECT_EQ(std::get<FetchFailure>(result.error()), (FetchFailure{"写入临时文件失败：磁盘已满", false}));
}

// Cancel and switch reach a transfer that is stuck, without waiting for any time-out: the limits here are
// far longer than the test's own bound, which only catches a hang.
struct StuckTransfer {
  // Members are built in order, so server and job exist before the lambda below reads server for
  // the settings.
  LoopbackReleaseServer server;
  InstallJob job;
  HttpClient client = [this] {
    auto settings = quick_settings(server);
    // A 120 s read limit, so only the cancel, switch or stop can end the stall within the 20 s
    // wait in run.
    settings.limits.read = 120s;
    return std::move(*build_http_client(settings));
  }();

  // Runs get_bytes on another thread with the job attached and an empty stop token, waits until
  // the request arrived and the server's pause began, issues the request, then waits up to 20 s
  // for the result.
  std::expected<std::string, FetchError> run(const std::string& path, bool switch_interrupts,
                                             const std::function<void()>& request) {
    // The lambda captures path and this by reference; pending.get() before return keeps both alive
    // for the whole transfer.
    auto pending = std::async(std::launch::async, [&] {
      return client.get_bytes(server.https_base() + path, FetchControl{&job, switch_interrupts, {}});
    });
    wait_for_hit(server, path);
    // The request comes while the client waits inside the transfer.
    EXPECT_TRUE(testing::eventually([&] { return server.pauses_begun() > 0; }));
    // Sent only once the server is inside its pause, so the interruption reaches a transfer that
    // is blocked, not one still starting.
    request();
    EXPECT_EQ(pending.wait_for(20s), std::future_status::ready);
    return pending.get();
  }
};

TEST(HttpClientTest, CancelEndsAStallBeforeHeadersAtOnce) {
  StuckTransfer stuck;
  stuck.server.route("/slow", Route{.body = "late", .stall_before_headers = 120s});
  const auto result = stuck.run("/slow", true, [&] { stuck.job.request_download_cancel(); });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(std::get<Interruption>(result.error()), Interruption::Cancel);
  // The job's request is empty afterwards, so the cancel was taken by the client, not left
  // pending.
  EXPECT_EQ(stuck.job.take_request(), JobRequest::None);
}

TEST(HttpClientTest, SwitchEndsAMidBodyStallAtOnce) {
  StuckTransfer stuck;
  stuck.server.route("/stall", Route{.body = std::string(100'000, 's'), .stall_after = 50'000, .stall = 120s});
  const auto result = stuck.run("/stall", true, [&] { stuck.job.request_channel_switch(); });
  ASSERT_FALSE(result.has_value());
  // The switch also ends a stall in the middle of the body, once switch_interrupts is true.
  EXPECT_EQ(std::get<Interruption>(result.error()), Interruption::SwitchChannel);
}

TEST(HttpClientTest, ASwitchIsTakenWithoutEffectWhereItMayNotEndTheTransfer) {
  StuckTransfer stuck;
  // Two 2-byte pieces with a 600 ms pause; the switch comes during the pause.
  stuck.server.route("/slow", Route{.body = "sums", .pieces = {2, 2}, .piece_pause = 600ms});
  // switch_interrupts is false here: the switch is consumed, seen at 302, yet the transfer
  // completes with its whole body.
  const auto result = stuck.run("/slow", false, [&] { stuck.job.request_channel_switch(); });
  EXPECT_EQ(result, "sums");
  EXPECT_EQ(stuck.job.take_request(), JobRequest::None);
}

TEST(HttpClientTest, AProgramStopEndsATransferAsACancel) {
  LoopbackReleaseServer server;
  server.route("/slow", Route{.body = "late", .stall_before_headers = 120s});
  // As for a stuck transfer: the read limit must not end the transfer before the stop reaches it.
  auto settings = quick_settings(server);
  settings.limits.read = 120s;
  auto client = std::move(*build_http_client(settings));
  std::stop_source stop;
  auto pending = std::async(std::launch::async, [&] {
    // No job at all; the stop token alone ends the transfer and reads as a Cancel.
    return client.get_bytes(server.http_base() + "/slow", FetchControl{nullptr, true, stop.get_token()});
  });
  wait_for_hit(server, "/slow");
  stop.request_stop();
  ASSERT_EQ(pending.wait_for(20s), std::future_status::ready);
  const auto result = pending.get();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(std::get<Interruption>(result.error()), Interruption::Cancel);
}

TEST(HttpClientTest, ReusesOneClientAfterFailures) {
  LoopbackReleaseServer server;
  server.serve("/feed", "ok");
  server.status("/missing", 404);
  auto client = client_for(server);
  // A refused connection and a 404 do not leave the client unusable: the third request on the same
  // client succeeds.
  EXPECT_FALSE(client.get_bytes(server.refused_base() + "/feed").has_value());
  EXPECT_FALSE(client.get_bytes(server.https_base() + "/missing").has_value());
  EXPECT_EQ(client.get_bytes(server.https_base() + "/feed"), "ok");
}

}  // namespace
}  // namespace vantrel::download
