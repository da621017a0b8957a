/*
 * Runs `start_scrcpy_install` end to end against `RuntimeReleaseRig`, a local server that
 * publishes a release archive and its checksum list. The tests check the outcome JSON, the
 * progress events, the log text and what is left under the data directory. Download channels are
 * tried in order: the official one first, then each configured proxy. `cancel_scrcpy_install` and
 * `switch_scrcpy_channel` are called from the test thread while a run stalls on another thread,
 * and they must take effect promptly. Requesting "latest" reads the release feed; other modes use
 * the pinned 5.0.1.
 */
#include "install/runtime_download.hpp"

#include <future>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "install/runtime_install_commands.hpp"
#include "support/log_capture.hpp"
#include "support/runtime_release_rig.hpp"

namespace vantrel::install {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using nlohmann::ordered_json;
using testing::LogCapture;
using testing::Route;
using testing::RuntimeReleaseRig;
using testing::sorted_names_in;
using testing::wait_until;

// This manual-install hint is appended to every all-channels-failed and all-skipped message
// compared below.
constexpr const char* kHint = "可在「更多」页点「打开目录」，手动把 scrcpy 与 adb 放入约定目录后重新检测。";
// The release-feed path on the official channel; tests count server hits on it to see whether the
// feed was read.
constexpr const char* kFeedPath = "/repos/Genymobile/scrcpy/releases/latest";

using StartResult = std::expected<InstallOutcome, config::UserError>;

// Runs the install on its own thread so the caller can cancel or switch while the run is stalled.
// The lambda captures the rig by reference, so the rig must outlive the future. A `std::async`
// future waits on destruction, which keeps this ordering within one test.
std::future<StartResult> start_in_background(RuntimeReleaseRig& rig, std::optional<std::string> mode = std::nullopt) {
  return std::async(std::launch::async, [&rig, mode] { return start_scrcpy_install(rig.context, mode); });
}

// Records a test failure if the run succeeded or failed with a code other than `install.failed`.
// On success it returns an empty string, so the caller's comparison also fails with a readable
// mismatch.
std::string detail_of(const StartResult& result) {
  EXPECT_FALSE(result.has_value());
  if (result.has_value()) return {};
  EXPECT_EQ(result.error().code, "install.failed");
  return result.error().detail.value_or("");
}

// The download events after the attempt events: percent, done and total.
struct Percent {
  int percent;
  // `done` and `total` stay as JSON values so the null of an event without byte counts can be
  // compared directly.
  ordered_json done;
  ordered_json total;
  bool operator==(const Percent&) const = default;
};
// Attempt events carry an attempt number of 1 or more. Filtering on attempt 0 keeps only the asset
// and byte-count events.
std::vector<Percent> percent_events(const RuntimeReleaseRig& rig) {
  std::vector<Percent> found;
  for (const auto& event : rig.events_of("download")) {
    if (event["attempt"] == 0) found.push_back({event["percent"].get<int>(), event["done"], event["total"]});
  }
  return found;
}

// Each match is cut at the next newline. If no newline follows, `find` returns npos, `substr`
// takes the rest of the log, and the next search from npos ends the loop.
std::vector<std::string> attempt_lines(const std::string& log) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while ((at = log.find("尝试下载通道 ", at)) != std::string::npos) {
    const auto end = log.find('\n', at);
    lines.push_back(log.substr(at, end - at));
    at = end;
  }
  return lines;
}

// With no proxies configured there is exactly one channel, hence "1 channel" in the start log line
// and attempt 1/1. After success, the data directory holds only the installed runtime; no staging
// directory remains.
TEST(RuntimeDownloadTest, AVerifiedDownloadInstallsAndReportsEveryPhase) {
  RuntimeReleaseRig rig;
  rig.publish_verified();
  // The channel memory starts with a proxy already marked as switched away, and a successful run
  // must reset it to empty.
  rig.memory.put(download::ChannelMemory{{}, {download::ChannelView::proxy("https://skipped.example")}});
  LogCapture log;

  const auto outcome = start_scrcpy_install(rig.context, std::nullopt);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().detail.value_or("");
  EXPECT_EQ(ordered_json(*outcome).dump(),
            fmt::format(R"({{"status":"done","version":"5.0.1","asset":"{}","channelUrl":"{}","verified":true,)"
                        R"("channelView":{{"kind":"official"}},"unverifiedReasonMessage":null,"noteMessage":null}})",
                        rig.asset(), rig.archive_url()));
  EXPECT_EQ(testing::read_file_bytes(rig.default_dir() / "scrcpy"), "new");
  EXPECT_THAT(sorted_names_in(rig.data), ElementsAre(rig.default_dir().filename().string()));
  EXPECT_EQ(rig.memory.copy(), download::ChannelMemory{});
  EXPECT_FALSE(install_in_progress(rig.job_slot));

  std::vector<std::string> phases;
  for (const auto& event : rig.events()) phases.push_back(event["phase"]);
  EXPECT_EQ(phases.front(), "download");
  // Event 0 announces the asset before any channel is tried. Event 1 is the first attempt event,
  // which carries `attemptChannelView` but no asset.
  EXPECT_EQ(rig.events()[0].dump(), fmt::format(R"({{"phase":"download","percent":0,"attempt":0,"attemptTotal":0,"asset":"{}",)"
                                                R"("done":null,"total":null,"version":null,"channelView":null,)"
                                                R"("attemptChannelView":null,"replaceStoppingAdb":null}})",
                                                rig.asset()));
  EXPECT_EQ(rig.events()[1].dump(), R"({"phase":"download","percent":0,"attempt":1,"attemptTotal":1,"asset":null,)"
                                    R"("done":null,"total":null,"version":null,"channelView":null,)"
                                    R"("attemptChannelView":{"kind":"official"},"replaceStoppingAdb":null})");
  const auto verify = rig.events_of("verify");
  ASSERT_EQ(verify.size(), 1u);
  // Only one verify event is sent, at percent 100. It carries the channel that supplied the
  // checksum-verified archive.
  EXPECT_EQ(verify[0].dump(), fmt::format(R"({{"phase":"verify","percent":100,"attempt":0,"attemptTotal":0,"asset":"{}",)"
                                          R"("done":null,"total":null,"version":null,"channelView":{{"kind":"official"}},)"
                                          R"("attemptChannelView":null,"replaceStoppingAdb":null}})",
                                          rig.asset()));
  EXPECT_EQ(phases.back(), "done");
  EXPECT_THAT(log.text(), HasSubstr(fmt::format("[INFO] [env] 开始获取运行环境：目标 v5.0.1（{}，可用通道 1 条）\n", rig.asset())));
  EXPECT_THAT(log.text(), HasSubstr(fmt::format("[INFO] [env] {} 校验通过（通道 GitHub 直连）\n", rig.asset())));
  EXPECT_THAT(log.text(), HasSubstr("[INFO] [env] 运行环境安装完成：v5.0.1（通道 GitHub 直连，已通过官方校验）\n"));
}

TEST(RuntimeDownloadTest, PercentEventsFollowTheArrivingPieces) {
  RuntimeReleaseRig rig;
  // A 1000-byte body arrives in pieces of 300, 300, 300 and 100, so the cumulative counts give
  // 300*100/1000 = 30, then 60, 90 and 100. The body is all 'a', so the download completes but
  // unpacking fails.
  rig.publish_verified(Route{.body = std::string(1000, 'a'), .pieces = {300, 300, 300, 100}, .piece_pause = 150ms});
  const auto result = start_scrcpy_install(rig.context, std::nullopt);
  EXPECT_THAT(detail_of(result), ::testing::StartsWith("压缩包无法解析（可能下载不完整）："));

  EXPECT_THAT(percent_events(rig), ElementsAre(Percent{0, nullptr, nullptr}, Percent{30, 300, 1000}, Percent{60, 600, 1000},
                                               Percent{90, 900, 1000}, Percent{100, 1000, 1000}));
  for (const auto& event : rig.events_of("download")) {
    if (event["attempt"] == 0) {
      EXPECT_EQ(event["asset"], rig.asset());
      if (event["done"] != nullptr) {
        // Only events that report byte counts also carry the channel that is delivering them.
        EXPECT_EQ(event["channelView"], (ordered_json{{"kind", "official"}}));
      }
    }
  }
  // The failed run still removes its staging directory.
  EXPECT_THAT(sorted_names_in(rig.data), ElementsAre());
}

TEST(RuntimeDownloadTest, WithoutAnAnnouncedLengthNoPercentageIsSent) {
  RuntimeReleaseRig rig;
  // Without a Content-Length the total is unknown, so only the initial 0% event is sent. The
  // install itself still succeeds.
  rig.publish_verified(Route{.announce_length = false, .pieces = {300, 300}, .piece_pause = 50ms});
  ASSERT_TRUE(start_scrcpy_install(rig.context, std::nullopt).has_value());
  EXPECT_THAT(percent_events(rig), ElementsAre(Percent{0, nullptr, nullptr}));
}

TEST(RuntimeDownloadTest, ACancelDuringAStallBeforeTheHeadersEndsTheRunAtOnce) {
  RuntimeReleaseRig rig;
  rig.publish_verified(Route{.stall_before_headers = 120s});
  // A runtime is already in place, and the run must leave its listing unchanged after the cancel.
  testing::install_fake_program(rig.default_dir(), "scrcpy", {});
  const auto before = sorted_names_in(rig.default_dir());
  LogCapture log;

  auto pending = start_in_background(rig);
  // Waits until the archive request has reached the server, so the cancel lands while the response
  // is still being held back.
  ASSERT_TRUE(wait_until([&] { return rig.server.hits(rig.archive_path()) == 1; }));
  EXPECT_TRUE(install_in_progress(rig.job_slot));
  cancel_scrcpy_install(rig.context);
  // The stall lasts 120s, so finishing within 20s shows the cancel ended the request rather than
  // waiting it out.
  ASSERT_EQ(pending.wait_for(20s), std::future_status::ready);

  const auto outcome = pending.get();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(ordered_json(*outcome).dump(), R"({"status":"canceled","version":"","asset":"","channelUrl":"","verified":false,)"
                                           R"("channelView":null,"unverifiedReasonMessage":null,"noteMessage":null})");
  EXPECT_THAT(log.text(), HasSubstr("[INFO] [env] 用户请求取消本次获取\n"));
  EXPECT_THAT(log.text(), HasSubstr("[INFO] [env] 本次获取已被用户取消（原运行环境未改动）\n"));
  // A user cancel is logged as INFO and produces no ERROR line.
  EXPECT_THAT(log.text(), Not(HasSubstr("[ERROR]")));
  EXPECT_THAT(sorted_names_in(rig.data), ElementsAre(rig.default_dir().filename().string()));
  EXPECT_EQ(sorted_names_in(rig.default_dir()), before);
  EXPECT_FALSE(install_in_progress(rig.job_slot));
}

TEST(RuntimeDownloadTest, ACancelDuringAStallMidBodyEndsTheRunAtOnce) {
  RuntimeReleaseRig rig;
  // The body stalls after 5000 of its 10000 bytes, so the last percent event before the cancel is
  // 5000*100/10000 = 50.
  rig.publish_verified(Route{.body = std::string(10'000, 'b'), .stall_after = 5'000, .stall = 120s});
  auto pending = start_in_background(rig);
  // At least two events are needed: the initial 0% and one with real byte counts.
  ASSERT_TRUE(wait_until([&] { return percent_events(rig).size() >= 2; }));
  cancel_scrcpy_install(rig.context);
  ASSERT_EQ(pending.wait_for(20s), std::future_status::ready);
  const auto outcome = pending.get();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->status, "canceled");
  EXPECT_EQ(percent_events(rig).back(), (Percent{50, 5000, 10000}));
  // The cancel also removes the partly written staging directory.
  EXPECT_THAT(sorted_names_in(rig.data), ElementsAre());
}

TEST(RuntimeDownloadTest, ASwitchDuringAStallMovesToTheNextChannelAtOnce) {
  RuntimeReleaseRig rig;
  // The official archive stalls. The mirror serves the same bytes under the mirrored form of the
  // archive URL.
  const std::string archive = rig.publish_verified(Route{.stall_before_headers = 120s});
  rig.set_proxies({rig.mirror("/m")});
  rig.server.serve(rig.mirrored("/m", rig.archive_url()), archive);
  LogCapture log;

  auto pending = start_in_background(rig);
  ASSERT_TRUE(wait_until([&] { return rig.server.hits(rig.archive_path()) == 1; }));
  // The switch must succeed while a run is active. It makes the run move on to the next channel
  // instead of recording a failure.
  ASSERT_TRUE(switch_scrcpy_channel(rig.context).has_value());
  ASSERT_EQ(pending.wait_for(20s), std::future_status::ready);

  const auto outcome = pending.get();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->status, "done");
  EXPECT_TRUE(outcome->verified);
  EXPECT_EQ(outcome->channelView, download::ChannelView::proxy(rig.mirror("/m")));
  // The mirrored URL is the mirror base, a slash, and the full official archive URL.
  EXPECT_EQ(outcome->channelUrl, rig.mirror("/m") + "/" + rig.archive_url());
  EXPECT_THAT(log.text(), HasSubstr("[INFO] [env] 用户请求切换下载通道\n"));
  EXPECT_THAT(log.text(), HasSubstr("[INFO] [env] 用户切换通道：跳过「GitHub 直连」（不计为失败）\n"));
  EXPECT_THAT(log.text(), HasSubstr(fmt::format("[INFO] [env] {} 校验通过（通道 代理 {}）\n", rig.asset(), rig.mirror("/m"))));
}

TEST(RuntimeDownloadTest, TheNextChannelsArchiveReplacesWhatAFailedChannelLeft) {
  RuntimeReleaseRig rig;
  const std::string archive = rig.runtime_archive();
  // The official body is twice the real archive's size and is cut off 100 bytes past the archive's
  // length. That channel fails, and the mirror's file must fully replace what was written.
  rig.publish_verified(Route{.body = std::string(archive.size() * 2, 'x'), .truncate_after = archive.size() + 100});
  rig.server.serve(rig.checksum_path("SHA256SUMS.txt"), rig.checksum_line(archive), "text/plain");
  rig.set_proxies({rig.mirror("/m")});
  rig.server.serve(rig.mirrored("/m", rig.archive_url()), archive);

  const auto outcome = start_scrcpy_install(rig.context, std::nullopt);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().detail.value_or("");
  EXPECT_EQ(outcome->channelView, download::ChannelView::proxy(rig.mirror("/m")));
  EXPECT_TRUE(outcome->verified);
  EXPECT_EQ(testing::read_file_bytes(rig.default_dir() / "scrcpy"), "new");
}

TEST(RuntimeDownloadTest, ChannelsAreTriedInOrderAndOnlyFailuresAreNamed) {
  RuntimeReleaseRig rig;
  // Three channels result, not four: the official one plus two proxies. The ftp entry never
  // appears in the attempt lines. The trailing slash on `/m1/` is also dropped in the logged
  // channel name.
  rig.set_proxies({"ftp://not-a-channel", rig.mirror("/m1/"), rig.mirror("/m2")});
  // Only `/m1` stalls; the official archive and `/m2` are not served at all, so both answer 404.
  rig.server.route(rig.mirrored("/m1", rig.archive_url()), Route{.body = "x", .stall_before_headers = 120s});
  LogCapture log;

  auto pending = start_in_background(rig);
  ASSERT_TRUE(wait_until([&] { return rig.server.hits(rig.mirrored("/m1", rig.archive_url())) == 1; }));
  ASSERT_TRUE(switch_scrcpy_channel(rig.context).has_value());
  ASSERT_EQ(pending.wait_for(20s), std::future_status::ready);

  // `/m1` was skipped by the switch rather than failing, so the message lists only the official
  // channel and `/m2`.
  EXPECT_EQ(detail_of(pending.get()),
            fmt::format("全部下载通道均失败（GitHub 直连：HTTP 404（资产不存在）；代理 {}：HTTP 404（资产不存在））。{}",
                        rig.mirror("/m2"), kHint));
  EXPECT_THAT(attempt_lines(log.text()),
              ElementsAre("尝试下载通道 1/3：GitHub 直连", "尝试下载通道 2/3：代理 " + rig.mirror("/m1"),
                          "尝试下载通道 3/3：代理 " + rig.mirror("/m2")));
  std::vector<ordered_json> attempts;
  for (const auto& event : rig.events_of("download")) {
    if (event["attempt"] != 0) attempts.push_back(event["attemptChannelView"]);
  }
  EXPECT_THAT(attempts, ElementsAre(ordered_json{{"kind", "official"}}, ordered_json{{"kind", "proxy"}, {"url", rig.mirror("/m1")}},
                                    ordered_json{{"kind", "proxy"}, {"url", rig.mirror("/m2")}}));
  EXPECT_THAT(log.text(), HasSubstr(fmt::format("[ERROR] [env] 运行环境获取失败：全部下载通道均失败（")));
  // Only the channel skipped by the switch is remembered as switched away; channels that answered
  // 404 are not.
  EXPECT_EQ(rig.memory.copy().switched_away,
            std::vector<download::ChannelView>{download::ChannelView::proxy(rig.mirror("/m1"))});
  EXPECT_THAT(sorted_names_in(rig.data), ElementsAre());
}

TEST(RuntimeDownloadTest, SkippingEveryChannelEndsWithTheSkippedText) {
  RuntimeReleaseRig rig;
  rig.publish_verified();
  rig.set_proxies({rig.mirror("/m1"), rig.mirror("/m2")});
  // Switches at every attempt event, before that channel's request is sent, so each of the three
  // channels is skipped.
  rig.on_event = [&](const ordered_json& event) {
    if (event["phase"] == "download" && event["attempt"] != 0) (void)switch_scrcpy_channel(rig.context);
  };
  EXPECT_EQ(detail_of(start_scrcpy_install(rig.context, std::nullopt)),
            fmt::format("本次下载未完成：可用通道都被你跳过了。{}", kHint));
  // Zero hits on the official archive confirm the first channel was skipped before it sent
  // anything.
  EXPECT_EQ(rig.server.hits(rig.archive_path()), 0u);
  // Three entries: the official channel and both mirrors.
  EXPECT_EQ(rig.memory.copy().switched_away.size(), 3u);
}

TEST(RuntimeDownloadTest, OnlyLatestItselfReadsTheReleaseFeed) {
  for (const std::optional<std::string>& mode : {std::optional<std::string>{}, std::optional<std::string>{"bestFit"},
                                                std::optional<std::string>{"Latest"}, std::optional<std::string>{"LATEST"}}) {
    RuntimeReleaseRig rig;
    rig.publish_verified();
    const auto outcome = start_scrcpy_install(rig.context, mode);
    ASSERT_TRUE(outcome.has_value()) << mode.value_or("(absent)");
    EXPECT_EQ(outcome->version, "5.0.1");
    EXPECT_EQ(rig.server.hits(kFeedPath), 0u);
  }
}

TEST(RuntimeDownloadTest, TheMirrorThatAnsweredTheReleaseQueryIsTheFirstDownloadChannel) {
  RuntimeReleaseRig rig;
  rig.set_proxies({rig.mirror("/m1"), rig.mirror("/m2")});
  const auto kind = *rig.context.platform;
  // The feed names an asset for the rig's platform tag and extension at v5.0.1, and only `/m2`
  // serves that feed.
  const std::string feed = fmt::format(R"({{"tag_name":"v5.0.1","assets":[{{"name":"scrcpy-{}-v5.0.1.{}"}}]}})", kind.tag,
                                       kind.extension);
  rig.server.serve(rig.mirrored("/m2", download::scrcpy_latest_release_feed(rig.context.endpoints)), feed);
  const std::string archive = rig.runtime_archive();
  rig.server.serve(rig.mirrored("/m2", rig.archive_url()), archive);
  rig.server.serve(rig.checksum_path("SHA256SUMS.txt"), rig.checksum_line(archive));
  LogCapture log;

  const auto outcome = start_scrcpy_install(rig.context, "latest");
  ASSERT_TRUE(outcome.has_value()) << outcome.error().detail.value_or("");
  EXPECT_EQ(outcome->channelView, download::ChannelView::proxy(rig.mirror("/m2")));
  // Reading the feed succeeded, so no fallback note is attached.
  EXPECT_EQ(outcome->noteMessage, std::nullopt);
  EXPECT_THAT(log.text(), HasSubstr(fmt::format("开始获取运行环境：目标 v5.0.1（{}，可用通道 3 条）", rig.asset())));
  // The feed query walks all three channels and succeeds on the third. The download's attempt
  // count then starts again at 1/3 with `/m2` first, so the official archive is never requested.
  EXPECT_THAT(attempt_lines(log.text()),
              ElementsAre("尝试下载通道 1/3：GitHub 直连", "尝试下载通道 2/3：代理 " + rig.mirror("/m1"),
                          "尝试下载通道 3/3：代理 " + rig.mirror("/m2"), "尝试下载通道 1/3：代理 " + rig.mirror("/m2")));
  EXPECT_EQ(rig.server.hits(rig.archive_path()), 0u);
}

// Only the official channel exists and it does not serve the feed. The "latest" request falls back
// to 5.0.1 with a fallback note. The WARN line embeds the feed query's own failure text, including
// the hint.
TEST(RuntimeDownloadTest, AnUnreadableReleaseFeedFallsBackToThePinnedVersion) {
  RuntimeReleaseRig rig;
  rig.publish_verified();
  LogCapture log;
  const auto outcome = start_scrcpy_install(rig.context, "latest");
  ASSERT_TRUE(outcome.has_value()) << outcome.error().detail.value_or("");
  EXPECT_EQ(outcome->version, "5.0.1");
  EXPECT_EQ(config::optional_to_json(outcome->noteMessage).dump(),
            R"({"code":"install.fallbackToBestFit","params":{"version":"5.0.1"}})");
  EXPECT_THAT(log.text(),
              HasSubstr(fmt::format("[WARN] [env] 下载目标回退：无法查询官方最新版本（全部下载通道均失败（GitHub 直连：HTTP 404（资产不存在））。{}），"
                                    "本次改为下载最佳适配版本 v5.0.1。\n",
                                    kHint)));
  // Exactly one feed request: one channel, tried once.
  EXPECT_EQ(rig.server.hits(kFeedPath), 1u);
}

TEST(RuntimeDownloadTest, AStagingDirectoryThatCannotBeCreatedEndsTheRun) {
  RuntimeReleaseRig rig;
  rig.publish_verified();
  testing::write_file_bytes(rig.base / "file", "x");
  // The data directory is placed under a regular file, so creating the staging directory's parent
  // fails with the OS "Not a directory" text.
  rig.context.app_data_dir = [&]() -> std::expected<fs::path, std::string> { return rig.base / "file" / "data"; };
  EXPECT_EQ(detail_of(start_scrcpy_install(rig.context, std::nullopt)), "创建临时目录的父目录失败：Not a directory");
}

}  // namespace
}  // namespace vantrel::install
