/*
 * Drives the application-update commands through the command rig against a loopback HTTPS server
 * publishing a release feed and a Debian package. Each test checks what the commands answer and
 * what they leave behind: error shapes before and after a check, a downloaded package that is kept
 * and opened, a desktop refusal that keeps it for a retry, and requests sent to a running download
 * job.
 */
#include "app/commands/app_update_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/app_update_rig.hpp"
#include "support/command_rig.hpp"
#include "support/loopback_release_server.hpp"

namespace vantrel::app::commands {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::CommandRig;
using testing::ok;
using testing::refused;

// The asset name the feed lists and the server serves under the release download path.
constexpr const char* kAsset = "Vantrel_2.8.0_linux_amd64.deb";

// The object shape the update commands use for their refusals: a kind naming the failed stage, and
// a message.
json update_error(const char* kind, const std::string& message) { return json{{"kind", kind}, {"message", message}}; }

// The commands' rig with the official hosts on a loopback HTTPS release server; the build is not an
// AppImage, so updates come as Debian packages.
class AppUpdateCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both endpoints point at the same server, so whichever one the client uses reaches the
    // published feed.
    rig_.releases.endpoints = {server_.https_base(), server_.https_base()};
    // Trusts the loopback server's own certificate.
    rig_.releases.client.ca_file = server_.ca_file();
    // Short limits keep a failing connection from stalling the test for long.
    rig_.releases.client.limits.connect = 1'500ms;
    rig_.releases.client.limits.read = 5'000ms;
  }

  void publish(const std::string& package) {
    // The feed's checksum is computed from the very bytes served, so the download passes
    // verification.
    server_.serve(testing::kAppFeedPath,
                  testing::app_feed("v2.8.0", {{kAsset, "sha256:" + testing::sha256_hex_of(package)}}),
                  "application/json");
    server_.serve(std::string("/pelvar/Vantrel/releases/download/v2.8.0/") + kAsset, package);
  }

  testing::LoopbackReleaseServer server_;
  CommandRig rig_;
};

TEST_F(AppUpdateCommands, AnswerTheirErrorsInTheUpdateShape) {
  // Before any check, apply reports a download-stage error and start a check-stage one; check
  // itself fails with kind check while nothing is published.
  EXPECT_EQ(rig_.call_inline("apply_app_update"),
            refused(update_error("download", "没有已下载的更新包，请重新检查更新")));
  EXPECT_EQ(rig_.call("start_app_update"), refused(update_error("check", "请先检查更新")));
  const auto check = rig_.call("check_app_update");
  EXPECT_FALSE(check.ok);
  EXPECT_EQ(check.value["kind"], "check");
  // Cancelling with no download running succeeds with null, while switching is refused with a
  // plain message instead of the update shape.
  EXPECT_EQ(rig_.call_inline("cancel_app_update"), ok(nullptr));
  EXPECT_EQ(rig_.call_inline("switch_app_update_channel"), refused("当前没有进行中的应用更新下载"));
}

TEST_F(AppUpdateCommands, CheckDownloadAndApplyADebianPackage) {
  const std::string package(200'000, 'p');
  publish(package);
  EXPECT_EQ(rig_.call("check_app_update"),
            ok(testing::ordered(R"({"current":"2.7.0","latest":"2.8.0","state":"updateAvailable"})")));
  // A call whose task yields nothing becomes a default answer, which fails the ASSERT below.
  const auto started = rig_.call_task("start_app_update").value_or(testing::CommandAnswer{});
  ASSERT_TRUE(started.ok) << started.value.dump();
  EXPECT_EQ(started.value, testing::ordered(R"({"status":"ready","version":"2.8.0"})"));
  EXPECT_FALSE(rig_.events.events_named("app-update-progress").empty());

  ASSERT_TRUE(rig_.downloaded_update.copy().has_value());
  const auto kept = rig_.downloaded_update.copy()->path;
  // Named like every file of the update, so that the next start's clean-up removes it.
  EXPECT_TRUE(kept.filename().string().starts_with(".vl2-app-update-2.8.0-")) << kept;
  EXPECT_EQ(kept.extension(), ".deb");
  ASSERT_TRUE(std::filesystem::is_regular_file(kept));
  // Applying hands the kept package to the desktop rig as a single open call on its path.
  EXPECT_EQ(rig_.call_inline("apply_app_update"), ok(nullptr));
  EXPECT_EQ(rig_.desktop_calls(), std::vector<std::string>{"open " + kept.string()});
}

TEST_F(AppUpdateCommands, AShellRefusalKeepsThePackageForAnotherTry) {
  publish("package");
  ASSERT_TRUE(rig_.call("check_app_update").ok);
  ASSERT_TRUE(rig_.call("start_app_update").ok);
  // The desktop failure text is passed through inside a write-kind refusal.
  rig_.desktop_failure = "没有可用的安装器";
  EXPECT_EQ(rig_.call_inline("apply_app_update"),
            refused(update_error("write", "无法交给系统安装器：没有可用的安装器")));
  rig_.desktop_failure.reset();
  // The retry succeeds without a new download, which shows the package stayed in place after the
  // refusal.
  EXPECT_EQ(rig_.call_inline("apply_app_update"), ok(nullptr));
}

TEST_F(AppUpdateCommands, SwitchAndCancelReachTheRunningDownload) {
  const auto job = std::make_shared<download::InstallJob>();
  // A job placed in the download slot stands for a running download.
  rig_.update_download.put(job);
  EXPECT_EQ(rig_.call_inline("switch_app_update_channel"), ok(nullptr));
  // Each command leaves its request on the job, where take_request reads it.
  EXPECT_EQ(job->take_request(), download::JobRequest::SwitchChannel);
  EXPECT_EQ(rig_.call_inline("cancel_app_update"), ok(nullptr));
  EXPECT_EQ(job->take_request(), download::JobRequest::Cancel);
}

}  // namespace
}  // namespace vantrel::app::commands
