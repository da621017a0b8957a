#include "download/channel_loop.hpp"

#include <future>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/log_capture.hpp"
#include "support/loopback_release_server.hpp"

namespace vantrel::download {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::LogCapture;
using testing::LoopbackReleaseServer;
using testing::Route;

// A loop over the direct link and two mirrors of the loopback server, fetching one feed URL.
struct LoopRig {
  LoopbackReleaseServer server;
  state::Guarded<ChannelMemory> memory;
  InstallJob job;
  std::string feed_url = server.https_base() + "/feed";
  ChannelView first = ChannelView::proxy(server.http_base() + "/m1");
  ChannelView second = ChannelView::proxy(server.https_base() + "/m2/");
  std::vector<ChannelView> channels{ChannelView::official(), first, second};
  HttpClient client = [this] {
    HttpClientSettings settings;
    settings.limits.connect = 1'500ms;
    settings.limits.read = 700ms;
    settings.ca_file = server.ca_file();
    return std::move(*build_http_client(settings));
  }();
  std::vector<std::string> attempts;

  std::string mirror_path(const ChannelView& mirror) const {
    const auto url = proxied_url(mirror, feed_url);
    return url.substr(url.find('/', url.find("://") + 3));
  }

  ChannelLoopEnd run(bool with_job = false) {
    ChannelLoop loop{.memory = memory, .log_target = "env", .job = with_job ? &job : nullptr};
    loop.on_attempt = [this](std::uint32_t attempt, std::uint32_t total, const ChannelView& channel) {
      attempts.push_back(fmt::format("{}/{} {}", attempt, total, channel_label(channel)));
    };
    return run_channel_loop(loop, channels, [&](const ChannelView& channel, const FetchControl& control) {
      auto fetched = client.get_bytes(proxied_url(channel, feed_url), control);
      if (!fetched) return std::expected<void, FetchError>(std::unexpect, fetched.error());
      return std::expected<void, FetchError>();
    });
  }
};

std::string failure_text(const ChannelLoopEnd& end) {
  EXPECT_TRUE(std::holds_alternative<LoopFailed>(end));
  return std::holds_alternative<LoopFailed>(end) ? std::get<LoopFailed>(end).text : "";
}

TEST(ChannelLoopTest, ADirectConnectTimeOutMarksItAndTheNextLoopStartsWithTheMirror) {
  LoopRig rig;
  rig.feed_url = rig.server.silent_base("https") + "/feed";
  rig.server.serve(rig.mirror_path(rig.first), "{}");
  LogCapture log;

  EXPECT_EQ(std::get<ChannelView>(rig.run()), rig.first);
  const std::string first_label = channel_label(rig.first);
  EXPECT_THAT(log.lines(), ElementsAre("[INFO] [env] 尝试下载通道 1/3：GitHub 直连",
                                       "[WARN] [env] 通道「GitHub 直连」失败：请求超时（本次运行内不再尝试该通道）",
                                       "[INFO] [env] 尝试下载通道 2/3：" + first_label));
  EXPECT_EQ(rig.memory.copy().failed, std::vector<ChannelView>{ChannelView::official()});

  rig.attempts.clear();
  EXPECT_EQ(std::get<ChannelView>(rig.run()), rig.first);
  EXPECT_THAT(rig.attempts, ElementsAre("1/2 " + first_label));
}

TEST(ChannelLoopTest, StatusesAndBodyFailuresNeverMarkAndEveryFailureIsNoted) {
  LoopRig rig;
  rig.server.route("/feed", Route{.body = std::string(50'000, 'x'), .stall_after = 10'000, .stall = 30s});
  rig.server.status(rig.mirror_path(rig.first), 404);
  rig.server.route(rig.mirror_path(rig.second), Route{.body = std::string(50'000, 'x'), .truncate_after = 100});
  LogCapture log;

  const auto text = failure_text(rig.run());
  EXPECT_EQ(text, fmt::format("全部下载通道均失败（GitHub 直连：请求超时；{}：HTTP 404（资产不存在）；{}：响应内容读取失败）。{}",
                              channel_label(rig.first), channel_label(rig.second), kManualRuntimeHint));
  EXPECT_EQ(rig.memory.copy(), ChannelMemory{});
  EXPECT_THAT(log.text(), Not(HasSubstr("本次运行内不再尝试该通道")));
  EXPECT_THAT(rig.attempts, ElementsAre("1/3 GitHub 直连", "2/3 " + channel_label(rig.first),
                                        "3/3 " + channel_label(rig.second)));
}

TEST(ChannelLoopTest, WhenEveryChannelIsRememberedAllAreTriedAgain) {
  LoopRig rig;
  rig.memory.put(ChannelMemory{{ChannelView::official(), rig.first}, {rig.second}});
  rig.server.status("/feed", 500);
  rig.server.status(rig.mirror_path(rig.first), 403);
  rig.server.status(rig.mirror_path(rig.second), 429);
  const auto text = failure_text(rig.run());
  EXPECT_THAT(rig.attempts, ElementsAre("1/3 GitHub 直连", "2/3 " + channel_label(rig.first),
                                        "3/3 " + channel_label(rig.second)));
  EXPECT_THAT(text, HasSubstr("GitHub 直连：HTTP 500；"));
  EXPECT_THAT(text, HasSubstr("：HTTP 403（可能被限流）；"));
  EXPECT_THAT(text, HasSubstr("：HTTP 429（可能被限流））。"));
}

TEST(ChannelLoopTest, ARefusedConnectionMarksTheChannel) {
  LoopRig rig;
  rig.feed_url = rig.server.refused_base() + "/feed";
  rig.server.serve(rig.mirror_path(rig.first), "{}");
  LogCapture log;
  EXPECT_EQ(std::get<ChannelView>(rig.run()), rig.first);
  EXPECT_THAT(log.text(), HasSubstr("通道「GitHub 直连」失败：无法建立连接（本次运行内不再尝试该通道）"));
  EXPECT_EQ(rig.memory.copy().failed, std::vector<ChannelView>{ChannelView::official()});
}

TEST(ChannelLoopTest, ASwitchSkipsTheChannelWithoutCountingItAsAFailure) {
  LoopRig rig;
  rig.server.route("/feed", Route{.body = std::string(50'000, 'x'), .stall_after = 10'000, .stall = 30s});
  rig.server.status(rig.mirror_path(rig.first), 404);
  rig.server.route(rig.mirror_path(rig.second), Route{.body = "late", .stall_before_headers = 30s});
  LogCapture log;
  // The direct transfer stalls mid-body and the second mirror before headers; both are switched away
  // from long before the read limit would end them.
  rig.client = std::move(*build_http_client(HttpClientSettings{.limits = {.read = 60s}, .ca_file = rig.server.ca_file()}));
  auto pending = std::async(std::launch::async, [&] { return rig.run(true); });
  // Each switch comes once the server has the channel's request, so the attempt is under way.
  for (const auto& path : {std::string("/feed"), rig.mirror_path(rig.second)}) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (rig.server.hits(path) == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_GT(rig.server.hits(path), 0u) << path;
    rig.job.request_channel_switch();
  }
  ASSERT_EQ(pending.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(failure_text(pending.get()),
            fmt::format("全部下载通道均失败（{}：HTTP 404（资产不存在））。{}", channel_label(rig.first), kManualRuntimeHint));
  EXPECT_EQ(rig.memory.copy(), (ChannelMemory{{}, {ChannelView::official(), rig.second}}));
  EXPECT_THAT(log.text(), HasSubstr("[INFO] [env] 用户切换通道：跳过「GitHub 直连」（不计为失败）"));
  EXPECT_THAT(log.text(), HasSubstr("[INFO] [env] 用户切换通道：跳过「" + channel_label(rig.second) + "」（不计为失败）"));
}

TEST(ChannelLoopTest, RequestsWaitingBeforeAnAttemptAreTakenThere) {
  LoopRig rig;
  rig.server.serve("/feed", "{}");
  rig.job.request_channel_switch();
  rig.server.serve(rig.mirror_path(rig.first), "{}");
  EXPECT_EQ(std::get<ChannelView>(rig.run(true)), rig.first);
  EXPECT_EQ(rig.server.hits("/feed"), 0u);
  EXPECT_EQ(rig.memory.copy().switched_away, std::vector<ChannelView>{ChannelView::official()});

  rig.job.request_download_cancel();
  EXPECT_TRUE(std::holds_alternative<LoopCanceled>(rig.run(true)));
  EXPECT_EQ(rig.server.hits(rig.mirror_path(rig.first)), 1u);
}

TEST(ChannelLoopTest, SkippingEveryChannelEndsWithTheAllSkippedText) {
  LoopRig rig;
  rig.channels = {ChannelView::official()};
  rig.job.request_channel_switch();
  EXPECT_EQ(failure_text(rig.run(true)), fmt::format("本次下载未完成：可用通道都被你跳过了。{}", kManualRuntimeHint));
}

TEST(ChannelLoopTest, AMirrorLoginIsUsedButNeverLoggedOrNoted) {
  LoopRig rig;
  rig.first = ChannelView::proxy("http://mirror-user:s3cret@" + rig.server.http_base().substr(7) + "/m1");
  rig.channels = {ChannelView::official(), rig.first};
  rig.server.status("/feed", 404);
  LogCapture log;
  const auto text = failure_text(rig.run());
  EXPECT_THAT(text, Not(HasSubstr("s3cret")));
  EXPECT_THAT(text, HasSubstr("代理 http://***@127.0.0.1:"));
  EXPECT_THAT(log.text(), Not(HasSubstr("s3cret")));
  EXPECT_THAT(log.text(), HasSubstr("尝试下载通道 2/2：代理 http://***@127.0.0.1:"));
  // The mirror itself got the login.
  const auto requests = rig.server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].headers.at("authorization"), "Basic bWlycm9yLXVzZXI6czNjcmV0");
}

}  // namespace
}  // namespace vantrel::download
