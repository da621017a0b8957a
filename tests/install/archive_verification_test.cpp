/*
 * Runs start_scrcpy_install against a local release server to check how the downloaded archive is
 * verified against the official checksum list: SHA256SUMS.txt is tried first, then SHA256SUMS, and
 * only from the official HTTPS host. A matching entry finishes the install as verified; no usable
 * list leaves the archive pending with a reason until the user confirms; a mismatch deletes the
 * download and keeps any old runtime. Switches and cancels that arrive during the checksum fetch
 * are covered last.
 */
#include "install/archive_verification.hpp"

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
using ::testing::IsEmpty;
using ::testing::Not;
using nlohmann::ordered_json;
using testing::LogCapture;
using testing::Route;
using testing::RuntimeReleaseRig;
using testing::sorted_names_in;
using testing::wait_until;

// Expected at the very end of a mismatch failure, after the expected and actual digests.
constexpr const char* kHint = "可在「更多」页点「打开目录」，手动把 scrcpy 与 adb 放入约定目录后重新检测。";

using StartResult = std::expected<InstallOutcome, config::UserError>;

// Expects a pending run, with status needsConfirmation, unverified and reason code
// install.unverified, and returns the reason's detail; on an error it returns that detail so the
// mismatch output still shows what happened.
std::string reason_of(const StartResult& result) {
  EXPECT_TRUE(result.has_value());
  if (!result.has_value()) return result.error().detail.value_or("");
  EXPECT_EQ(result->status, "needsConfirmation");
  EXPECT_FALSE(result->verified);
  if (!result->unverifiedReasonMessage) return {};
  EXPECT_EQ(result->unverifiedReasonMessage->code, "install.unverified");
  return result->unverifiedReasonMessage->detail.value_or("");
}

// Expects an error with code install.failed and returns its detail, or empty text on an unexpected
// success.
std::string failure_of(const StartResult& result) {
  EXPECT_FALSE(result.has_value());
  if (result.has_value()) return {};
  EXPECT_EQ(result.error().code, "install.failed");
  return result.error().detail.value_or("");
}

// An old runtime that a failed or pending run must leave as it was.
void make_old_runtime(RuntimeReleaseRig& rig) {
  fs::create_directories(rig.default_dir());
  testing::write_file_bytes(rig.default_dir() / "scrcpy", "old");
}

TEST(ArchiveVerificationTest, TheSecondChecksumFileIsTriedWhenTheFirstIsMissing) {
  RuntimeReleaseRig rig;
  const std::string archive = rig.runtime_archive();
  rig.server.serve(rig.archive_path(), archive);
  // Only SHA256SUMS is served; the "# sums" line is skipped, and the hit count shows
  // SHA256SUMS.txt was asked once before the fallback.
  rig.server.serve(rig.checksum_path("SHA256SUMS"), "# sums\n" + rig.checksum_line(archive));
  const auto outcome = start_scrcpy_install(rig.context, std::nullopt);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->status, "done");
  EXPECT_TRUE(outcome->verified);
  EXPECT_EQ(rig.server.hits(rig.checksum_path("SHA256SUMS.txt")), 1u);
}

TEST(ArchiveVerificationTest, WithoutAChecksumTheArchiveWaitsForConfirmation) {
  struct Case {
    const char* name;
    std::function<void(RuntimeReleaseRig&, const std::string& archive)> publish;
    std::function<std::string(const RuntimeReleaseRig&)> reason;
  };
  // A 63-character digest from substr(1) counts as no entry for the asset rather than a mismatch,
  // and a body one byte over kSmallBodyCap is refused by size; the reason lists both files'
  // failures in the order tried.
  const std::vector<Case> cases = {
      {"BothFilesMissing", [](RuntimeReleaseRig&, const std::string&) {},
       [](const RuntimeReleaseRig&) {
         return std::string("无法获取官方校验值（官方校验值文件不可获取（SHA256SUMS.txt：HTTP 404（资产不存在）；"
                            "SHA256SUMS：HTTP 404（资产不存在）））");
       }},
      {"NoEntryInTheList",
       [](RuntimeReleaseRig& rig, const std::string& archive) {
         rig.server.serve(rig.checksum_path("SHA256SUMS"), RuntimeReleaseRig::sha256_of(archive) + "  other-asset.tar.gz\n");
       },
       [](const RuntimeReleaseRig& rig) { return fmt::format("官方 SHA256SUMS.txt 中缺少 {} 的条目", rig.asset()); }},
      {"ShortChecksumIsNoEntry",
       [](RuntimeReleaseRig& rig, const std::string& archive) {
         rig.server.serve(rig.checksum_path("SHA256SUMS.txt"),
                          RuntimeReleaseRig::sha256_of(archive).substr(1) + "  " + rig.asset() + "\n");
       },
       [](const RuntimeReleaseRig& rig) { return fmt::format("官方 SHA256SUMS.txt 中缺少 {} 的条目", rig.asset()); }},
      {"ListRefusedAsTooLarge",
       [](RuntimeReleaseRig& rig, const std::string&) {
         rig.server.serve(rig.checksum_path("SHA256SUMS.txt"), std::string(download::kSmallBodyCap + 1, ' '));
       },
       [](const RuntimeReleaseRig&) {
         return fmt::format("无法获取官方校验值（官方校验值文件不可获取（SHA256SUMS.txt：{}；SHA256SUMS：HTTP 404（资产不存在）））",
                            download::body_too_large_text(download::kSmallBodyCap));
       }},
  };
  for (const auto& c : cases) {
    RuntimeReleaseRig rig;
    make_old_runtime(rig);
    const std::string archive = rig.runtime_archive();
    rig.server.serve(rig.archive_path(), archive);
    c.publish(rig, archive);
    LogCapture log;

    const auto outcome = start_scrcpy_install(rig.context, std::nullopt);
    const std::string reason = c.reason(rig);
    // In each case the same reason is logged as a warning, no completion line appears, the old
    // runtime keeps "old", and the pending record holds the reason and a copy of the downloaded
    // bytes.
    EXPECT_EQ(reason_of(outcome), reason) << c.name;
    EXPECT_THAT(log.text(), HasSubstr(fmt::format("[WARN] [env] {} 未经校验（{}），等待用户确认后继续\n", rig.asset(), reason))) << c.name;
    EXPECT_THAT(log.text(), Not(HasSubstr("运行环境安装完成"))) << c.name;
    EXPECT_EQ(testing::read_file_bytes(rig.default_dir() / "scrcpy"), "old") << c.name;
    const auto pending = rig.pending.copy();
    ASSERT_TRUE(pending.has_value()) << c.name;
    EXPECT_EQ(pending->unverified_reason, reason);
    EXPECT_EQ(testing::read_file_bytes(pending->archive), archive) << c.name;
  }
}

TEST(ArchiveVerificationTest, AMismatchDeletesTheDownloadAndLeavesTheRuntimeAlone) {
  const struct {
    const char* name;
    bool match_second;
  } cases[] = {{"Mismatch", false}, {"FirstEntryDecides", true}};
  for (const auto& c : cases) {
    RuntimeReleaseRig rig;
    make_old_runtime(rig);
    const std::string archive = rig.runtime_archive();
    rig.server.serve(rig.archive_path(), archive);
    const std::string wrong(64, 'A');
    // The wrong digest is upper case with the " *" marker yet reported in lower case, so digests
    // are compared after lowering.
    std::string list = wrong + " *" + rig.asset() + "\n";
    // In FirstEntryDecides the correct line follows the wrong one and the run still fails: the
    // first entry for the asset is the one used.
    if (c.match_second) list += rig.checksum_line(archive);
    rig.server.serve(rig.checksum_path("SHA256SUMS.txt"), list);
    LogCapture log;

    const auto actual = RuntimeReleaseRig::sha256_of(archive);
    EXPECT_EQ(failure_of(start_scrcpy_install(rig.context, std::nullopt)),
              fmt::format("{} 校验不通过，已放弃本次安装：期望 {}，实际 {}。{}", rig.asset(), std::string(64, 'a'), actual, kHint))
        << c.name;
    EXPECT_THAT(log.text(), HasSubstr(fmt::format("[ERROR] [env] {} 校验不通过（期望 {}，实际 {}），已放弃本次安装\n", rig.asset(),
                                                  std::string(64, 'a'), actual)));
    // Only the runtime directory remains, so the downloaded archive was removed, and nothing is
    // left pending.
    EXPECT_THAT(sorted_names_in(rig.data), ElementsAre(rig.default_dir().filename().string())) << c.name;
    EXPECT_EQ(testing::read_file_bytes(rig.default_dir() / "scrcpy"), "old");
    EXPECT_EQ(rig.pending.copy(), std::nullopt);
  }
}

TEST(ArchiveVerificationTest, AChecksumListThatAMirrorServesIsNeverUsed) {
  RuntimeReleaseRig rig;
  rig.set_proxies({rig.mirror("/m")});
  const std::string archive = rig.runtime_archive();
  rig.server.serve(rig.mirrored("/m", rig.archive_url()), archive);
  for (const char* name : {"SHA256SUMS.txt", "SHA256SUMS"}) {
    // The lists exist only behind the mirror; they must be fetched from the official host (one 404
    // each) and the mirror copies never requested, though the archive itself came through the
    // mirror, as channelView shows.
    rig.server.serve(rig.mirrored("/m", rig.server.https_base() + rig.checksum_path(name)), rig.checksum_line(archive));
  }
  const auto outcome = start_scrcpy_install(rig.context, std::nullopt);
  EXPECT_THAT(reason_of(outcome), ::testing::StartsWith("无法获取官方校验值（官方校验值文件不可获取（SHA256SUMS.txt：HTTP 404"));
  EXPECT_EQ(outcome->channelView, download::ChannelView::proxy(rig.mirror("/m")));
  for (const char* name : {"SHA256SUMS.txt", "SHA256SUMS"}) {
    EXPECT_EQ(rig.server.hits(rig.mirrored("/m", rig.server.https_base() + rig.checksum_path(name))), 0u);
    EXPECT_EQ(rig.server.hits(rig.checksum_path(name)), 1u);
  }
}

TEST(ArchiveVerificationTest, TheOfficialListDecidesOverWhatAMirrorDelivered) {
  RuntimeReleaseRig rig;
  rig.set_proxies({rig.mirror("/m")});
  const std::string genuine = rig.runtime_archive("genuine");
  const std::string tampered = rig.runtime_archive("tampered");
  rig.server.serve(rig.mirrored("/m", rig.archive_url()), tampered);
  rig.server.serve(rig.checksum_path("SHA256SUMS.txt"), rig.checksum_line(genuine));
  EXPECT_THAT(failure_of(start_scrcpy_install(rig.context, std::nullopt)),
              HasSubstr(fmt::format("校验不通过，已放弃本次安装：期望 {}，实际 {}", RuntimeReleaseRig::sha256_of(genuine),
                                    RuntimeReleaseRig::sha256_of(tampered))));
  // The official digest of the genuine archive rules out the tampered one, and the runtime
  // directory is never created.
  EXPECT_FALSE(fs::exists(rig.default_dir()));
}

TEST(ArchiveVerificationTest, OfficialHostsWithoutTlsGiveNoChecksum) {
  RuntimeReleaseRig rig;
  // With both endpoints on plain HTTP the checksum URLs are never requested, and each file gets
  // the HTTPS-only reason.
  rig.context.endpoints = {rig.server.http_base(), rig.server.http_base()};
  const std::string archive = rig.runtime_archive();
  const std::string path = rig.archive_url().substr(rig.server.http_base().size());
  rig.server.serve(path, archive);
  rig.server.serve(path.substr(0, path.rfind('/') + 1) + "SHA256SUMS.txt", rig.checksum_line(archive));
  EXPECT_EQ(reason_of(start_scrcpy_install(rig.context, std::nullopt)),
            "无法获取官方校验值（官方校验值文件不可获取（SHA256SUMS.txt：校验值只从官方站点经 HTTPS 获取；"
            "SHA256SUMS：校验值只从官方站点经 HTTPS 获取））");
  EXPECT_EQ(rig.server.hits(path.substr(0, path.rfind('/') + 1) + "SHA256SUMS.txt"), 0u);
}

TEST(ArchiveVerificationTest, ASwitchDuringTheChecksumFetchChangesNothing) {
  RuntimeReleaseRig rig;
  const std::string archive = rig.runtime_archive();
  rig.server.serve(rig.archive_path(), archive);
  // Stalling the headers for 600 ms holds the run inside the checksum fetch; wait_until makes sure
  // that request has arrived before the switch.
  rig.server.route(rig.checksum_path("SHA256SUMS.txt"),
                   Route{.body = rig.checksum_line(archive), .stall_before_headers = 600ms});
  auto pending = std::async(std::launch::async, [&] { return start_scrcpy_install(rig.context, std::nullopt); });
  ASSERT_TRUE(wait_until([&] { return rig.server.hits(rig.checksum_path("SHA256SUMS.txt")) == 1; }));
  ASSERT_TRUE(switch_scrcpy_channel(rig.context).has_value());
  ASSERT_EQ(pending.wait_for(20s), std::future_status::ready);
  const auto outcome = pending.get();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->status, "done");
  EXPECT_TRUE(outcome->verified);
  EXPECT_EQ(rig.server.hits(rig.checksum_path("SHA256SUMS.txt")), 1u);
  // The run completes verified with the one fetch it started, and the channel memory stays at its
  // default value.
  EXPECT_EQ(rig.memory.copy(), download::ChannelMemory{});
}

TEST(ArchiveVerificationTest, ACancelDuringTheChecksumFetchEndsTheRun) {
  RuntimeReleaseRig rig;
  make_old_runtime(rig);
  rig.server.serve(rig.archive_path(), rig.runtime_archive());
  // A 120 s stall is far beyond the 20 s wait below, so finishing in time shows the cancel
  // interrupts the stalled fetch itself.
  rig.server.route(rig.checksum_path("SHA256SUMS.txt"), Route{.body = "x", .stall_before_headers = 120s});
  auto pending = std::async(std::launch::async, [&] { return start_scrcpy_install(rig.context, std::nullopt); });
  ASSERT_TRUE(wait_until([&] { return rig.server.hits(rig.checksum_path("SHA256SUMS.txt")) == 1; }));
  cancel_scrcpy_install(rig.context);
  ASSERT_EQ(pending.wait_for(20s), std::future_status::ready);
  const auto outcome = pending.get();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->status, "canceled");
  // A canceled run removes its download and records nothing pending, leaving only the old runtime
  // directory.
  EXPECT_THAT(sorted_names_in(rig.data), ElementsAre(rig.default_dir().filename().string()));
  EXPECT_EQ(rig.pending.copy(), std::nullopt);
}

}  // namespace
}  // namespace vantrel::install
