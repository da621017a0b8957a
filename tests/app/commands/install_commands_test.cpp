/*
 * Drives the scrcpy install and update-check commands through a command rig whose release and
 * install clients both reach a loopback HTTPS release server trusted through its own CA file.
 * `publish` builds a tar.gz runtime archive and serves it at the path the install endpoints
 * resolve the runtime asset to. When asked, it also serves a SHA256SUMS.txt beside it, so each
 * test chooses between a verified and an unverified download. `phases` reads the progress events
 * back. The tests cover a verified run to done, a pending confirmation, cancel, refusal while
 * sessions run, a stalled download, and the update check.
 */
#include "app/commands/install_commands.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "download/release_endpoints.hpp"
#include "download/runtime_target.hpp"
#include "download/sha256_file.hpp"
#include "runtime/runtime_dir.hpp"
#include "support/archive_builder.hpp"
#include "support/command_rig.hpp"
#include "support/file_contents.hpp"
#include "support/loopback_release_server.hpp"
#include "support/runtime_release_rig.hpp"

namespace vantrel::app::commands {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::CommandRig;
using testing::ok;
using testing::user_error;

// The commands' rig with the official hosts on a loopback HTTPS release server.
class InstallCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both endpoint entries take the server's base, so whichever one the release code picks
    // resolves to the loopback server.
    rig_.releases.endpoints = {server_.https_base(), server_.https_base()};
    rig_.releases.client.ca_file = server_.ca_file();
    // Bounds each connect attempt to 1.5 s, so a test whose server never answers fails quickly
    // instead of waiting out a longer default.
    rig_.releases.client.limits.connect = 1'500ms;
    // The install settings copy the release settings, so the download and the update check reach
    // the same server with the same CA file and limits.
    rig_.install.endpoints = rig_.releases.endpoints;
    rig_.install.client = rig_.releases.client;
  }

  std::string archive_url() const { return download::runtime_asset_url(rig_.install.endpoints)->url; }
  // Strips the server base from the full asset URL, leaving the path the server routes on. For
  // example, base + "/x/y.tar.gz" gives "/x/y.tar.gz".
  std::string archive_path() const { return archive_url().substr(server_.https_base().size()); }
  std::string asset() const { return download::runtime_asset_url(rig_.install.endpoints)->asset; }
  std::filesystem::path default_dir() const {
    // Dereferences the platform asset kind, so this assumes the test platform has one.
    return rig_.data / runtime::default_scrcpy_dir_name(*runtime::platform_asset_kind());
  }

  // The pinned release's archive on the official host, with its checksum list when verified.
  void publish(bool verified) {
    // The archive is written to disk first, so the checksum below can be taken from the same bytes
    // the server sends.
    const auto file = rig_.base / "built.tar.gz";
    testing::write_archive(file, testing::ArchiveKind::TarGz, testing::runtime_items("scrcpy-linux-x86_64-v5.0.1"));
    const std::string bytes = testing::read_file_bytes(file);
    server_.serve(archive_path(), bytes);
    if (verified) {
      // Keeps the archive path up to and including its last slash and appends the list name. For
      // example, "/a/b/f.tar.gz" becomes "/a/b/SHA256SUMS.txt".
      const std::string list_path = archive_path().substr(0, archive_path().rfind('/') + 1) + "SHA256SUMS.txt";
      // One line in sha256sum layout: the hex digest, two spaces, then the asset name that the
      // verifier looks up.
      server_.serve(list_path, *download::sha256_file_hex(file) + "  " + asset() + "\n", "text/plain");
    }
  }

  std::vector<std::string> phases() {
    std::vector<std::string> seen;
    for (const auto& event : rig_.events.events_named("scrcpy-install-progress")) {
      const std::string phase = event.payload["phase"];
      // Collapses runs of the same phase, so events A, A, B, C read back as A, B, C and tests can
      // check the order without counting repeats.
      if (seen.empty() || seen.back() != phase) seen.push_back(phase);
    }
    return seen;
  }

  testing::LoopbackReleaseServer server_;
  CommandRig rig_;
};

TEST_F(InstallCommands, AVerifiedInstallRunsToDoneAndTheRuntimeIsReady) {
  publish(true);
  // `value_or` turns a missing answer into a default one, so the ASSERT below reports the failure
  // instead of the test dereferencing an empty optional.
  const auto answer = rig_.call_task("start_scrcpy_install", {{"mode", "bestFit"}}).value_or(testing::CommandAnswer{});
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  // The whole dump is compared, which fixes the key order. A verified install answers null for
  // both the unverified reason and the note.
  EXPECT_EQ(answer.value.dump(),
            fmt::format(R"({{"status":"done","version":"5.0.1","asset":"{}","channelUrl":"{}","verified":true,)"
                        R"("channelView":{{"kind":"official"}},"unverifiedReasonMessage":null,"noteMessage":null}})",
                        asset(), archive_url()));
  EXPECT_EQ(phases().back(), "done");
  // A `scrcpy` file in the default directory shows the archive was unpacked there and not left in
  // staging.
  EXPECT_TRUE(std::filesystem::is_regular_file(default_dir() / "scrcpy"));
  EXPECT_EQ(rig_.call("get_env_status").value["ready"], true);
}

TEST_F(InstallCommands, AnUnverifiedDownloadWaitsForConfirmation) {
  publish(false);
  // No checksum list is served, so the download cannot be verified and the command stops at
  // needsConfirmation instead of installing.
  const auto asked = rig_.call("start_scrcpy_install", {{"mode", "bestFit"}});
  ASSERT_TRUE(asked.ok) << asked.value.dump();
  EXPECT_EQ(asked.value["status"], "needsConfirmation");
  EXPECT_EQ(asked.value["verified"], false);
  EXPECT_EQ(asked.value["unverifiedReasonMessage"]["code"], "install.unverified");
  // A pending confirmation is not a running download, so switching channel has no job to reach.
  EXPECT_EQ(rig_.call_inline("switch_scrcpy_channel"), user_error("install.noInstall"));
  EXPECT_EQ(rig_.call("set_scrcpy_dir", {{"path", nullptr}}),
            user_error("environment.dirLocked", "本次获取尚待确认，请先完成或取消后再修改目录"));

  const auto confirmed = rig_.call("confirm_scrcpy_install");
  ASSERT_TRUE(confirmed.ok) << confirmed.value.dump();
  EXPECT_EQ(confirmed.value["status"], "done");
  EXPECT_EQ(confirmed.value["verified"], false);
  // The first confirm consumed the pending install, so a second confirm finds nothing to confirm.
  EXPECT_EQ(rig_.call("confirm_scrcpy_install"),
            user_error("install.confirmFailed", "没有待确认的安装，请重新发起下载"));
}

TEST_F(InstallCommands, CancelDropsAPendingDownloadAndAnswersNull) {
  publish(false);
  ASSERT_EQ(rig_.call("start_scrcpy_install", {{"mode", "bestFit"}}).value["status"], "needsConfirmation");
  // The staging path is copied before cancelling, so the test can check afterwards that cancel
  // deleted it.
  const auto staging = rig_.pending_install.copy()->staging_dir;
  EXPECT_EQ(rig_.call_inline("cancel_scrcpy_install"), ok(nullptr));
  EXPECT_FALSE(rig_.pending_install.copy().has_value());
  EXPECT_FALSE(std::filesystem::exists(staging));
  // Cancelling with nothing pending still answers null, so a repeated cancel is harmless.
  EXPECT_EQ(rig_.call_inline("cancel_scrcpy_install"), ok(nullptr));
}

TEST_F(InstallCommands, RefusesWhileSessionsRunAndSwitchesOnlyARunningDownload) {
  publish(true);
  // One running device session is enough to refuse a start, and the refusal's detail carries the
  // count.
  rig_.running_devices = 1;
  EXPECT_EQ(rig_.call("start_scrcpy_install", {{"mode", "bestFit"}}),
            user_error("install.failed", "仍有 1 台设备的会话在运行，请先断开连接再重新下载。"));
  EXPECT_EQ(rig_.call_inline("switch_scrcpy_channel"), user_error("install.noInstall"));

  // A job placed in the install slot stands for a running download. Switching stores a
  // SwitchChannel request on it, which `take_request` then reads.
  const auto job = std::make_shared<download::InstallJob>();
  rig_.install_job.put(job);
  EXPECT_EQ(rig_.call_inline("switch_scrcpy_channel"), ok(nullptr));
  EXPECT_EQ(job->take_request(), download::JobRequest::SwitchChannel);
  // Empties the slot again so the job does not outlive the test inside the rig.
  rig_.install_job.take();
}

TEST_F(InstallCommands, CancelReachesADownloadStalledBeforeItsHeaders) {
  // The 60 s stall is longer than both 10 s waits below, so only the cancel can end this download
  // in time.
  server_.route(archive_path(), {.stall_before_headers = 60s});
  testing::AnswerLog log;
  // Dispatched directly with a logging responder, so the test is not blocked on the answer and can
  // issue the cancel while the download hangs.
  rig_.registry.dispatch(shell::CommandCall{
      "start_scrcpy_install", {{"mode", "bestFit"}}, shell::Responder("start_scrcpy_install", log.sink())});
  // The cancel only reaches a job once it is in the slot, so the test waits for that first.
  ASSERT_TRUE(testing::wait_until([&] { return rig_.install_job.copy().has_value(); }, 10s));
  EXPECT_EQ(rig_.call_inline("cancel_scrcpy_install"), ok(nullptr));
  ASSERT_TRUE(log.wait_for(1, 10s));
  EXPECT_EQ(log.answers().front().value["status"], "canceled");
  // Lets the stalled handler finish so the server can shut down cleanly.
  server_.release_stalls();
}

TEST_F(InstallCommands, CheckUpdateAnswersTheStateOrTheFailure) {
  // Nothing is served at the latest-release path yet, so the check fails with the update code.
  EXPECT_EQ(rig_.call("check_update").value["code"], "update.checkFailed");
  const auto kind = *runtime::platform_asset_kind();
  server_.serve(
      "/repos/Genymobile/scrcpy/releases/latest",
      fmt::format(R"({{"tag_name":"v5.1.0","assets":[{{"name":"scrcpy-{}-v5.1.0.{}"}}]}})", kind.tag, kind.extension),
      "application/json");
  EXPECT_EQ(
      rig_.call("check_update"),
      ok(testing::ordered(R"({"latest":"5.1.0","bestFit":"5.0.1","installed":"unknown","state":"notInstalled"})")));
}

}  // namespace
}  // namespace vantrel::app::commands
