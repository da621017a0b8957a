/*
 * Checks the exact JSON that install progress events and install outcomes serialize to, plus the
 * notice, session-error and suffix helpers. Because the values are dumped through nlohmann
 * ordered_json, each expected string pins both the key order and the null-versus-value choice for
 * every field. A proxy URL's login part has to come out masked wherever it appears.
 * `unique_suffix` is checked against this process's id, which is why `unistd.h` is included.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include "install/install_outcome.hpp"
#include "install/install_progress.hpp"
#include "install/install_records.hpp"

namespace vantrel::install {
namespace {

using nlohmann::ordered_json;

// First case is an attempt event, built with only phase and percent and then given an attempt
// counter and a proxy view. The `u:pw@` login becomes `***@` in `attemptChannelView`, and every
// field left unset dumps as null.
TEST(InstallProgressTest, EveryEventCarriesAllElevenKeysInOrder) {
  auto attempt = new_install_progress("download", 0);
  attempt.attempt = 2;
  attempt.attemptTotal = 3;
  attempt.attemptChannelView = download::ChannelView::proxy("https://u:pw@m.example");
  EXPECT_EQ(ordered_json(attempt).dump(),
            R"({"phase":"download","percent":0,"attempt":2,"attemptTotal":3,"asset":null,"done":null,"total":null,)"
            R"("version":null,"channelView":null,"attemptChannelView":{"kind":"proxy","url":"https://***@m.example"},)"
            R"("replaceStoppingAdb":null})");

  // The third constructor argument fills `channelView`, and `set_progress_detail` fills `asset`.
  // `percent` stays at the 30 it was given; it is not recomputed from done/total (300/1000).
  auto piece = new_install_progress("download", 30, download::ChannelView::official());
  set_progress_detail(piece, "scrcpy-linux-x86_64-v5.0.1.tar.gz");
  piece.done = 300;
  piece.total = 1000;
  EXPECT_EQ(ordered_json(piece).dump(),
            R"({"phase":"download","percent":30,"attempt":0,"attemptTotal":0,)"
            R"("asset":"scrcpy-linux-x86_64-v5.0.1.tar.gz","done":300,"total":1000,"version":null,)"
            R"("channelView":{"kind":"official"},"attemptChannelView":null,"replaceStoppingAdb":null})");
}

// Percent is clamped when the event is built: 100 stays 100 and 250 becomes 100.
TEST(InstallProgressTest, PercentagesNeverPassOneHundred) {
  EXPECT_EQ(new_install_progress("download", 100).percent, 100);
  EXPECT_EQ(new_install_progress("download", 250).percent, 100);
}

// `verified` is never set here and dumps as false. The login in `channelUrl` is masked only in its
// authority part, so the embedded second URL after the host is kept intact.
TEST(InstallOutcomeTest, WritesAllEightKeysAndHidesAMirrorLogin) {
  InstallOutcome outcome;
  outcome.status = "needsConfirmation";
  outcome.version = "5.0.1";
  outcome.asset = "scrcpy-linux-x86_64-v5.0.1.tar.gz";
  outcome.channelUrl = "https://u:pw@m.example/https://github.com/x";
  outcome.channelView = download::ChannelView::proxy("https://u:pw@m.example");
  outcome.unverifiedReasonMessage =
      config::user_error_with_detail(config::make_user_error("install.unverified"), "没有校验文件");
  outcome.noteMessage = fallback_to_best_fit_notice(true, "5.0.1");
  EXPECT_EQ(ordered_json(outcome).dump(),
            R"({"status":"needsConfirmation","version":"5.0.1","asset":"scrcpy-linux-x86_64-v5.0.1.tar.gz",)"
            R"("channelUrl":"https://***@m.example/https://github.com/x","verified":false,)"
            R"("channelView":{"kind":"proxy","url":"https://***@m.example"},)"
            R"("unverifiedReasonMessage":{"code":"install.unverified","detail":"没有校验文件"},)"
            R"("noteMessage":{"code":"install.fallbackToBestFit","params":{"version":"5.0.1"}}})");
  // A canceled outcome has empty strings for version, asset and channelUrl and null for every
  // optional field. It does not drop those keys.
  EXPECT_EQ(ordered_json(canceled_install_outcome()).dump(),
            R"({"status":"canceled","version":"","asset":"","channelUrl":"","verified":false,"channelView":null,)"
            R"("unverifiedReasonMessage":null,"noteMessage":null})");
}

// Each helper returns no value when there is nothing to report: the notice when its flag is false,
// and the session error when the device count is zero.
TEST(InstallRecordsTest, NoticesAndTexts) {
  EXPECT_EQ(fallback_to_best_fit_notice(false, "5.0.1"), std::nullopt);
  EXPECT_EQ(sessions_running_error(0), std::nullopt);
  // A nonzero count is inserted into the message; 2 yields the "2 devices" text shown.
  EXPECT_EQ(sessions_running_error(2), "仍有 2 台设备的会话在运行，请先断开连接再重新下载。");
}

// Two calls made back to back in one process must still differ, even though both begin with the
// same pid prefix.
TEST(InstallRecordsTest, SuffixesNameTheProcessAndDiffer) {
  const auto first = unique_suffix();
  const auto second = unique_suffix();
  EXPECT_TRUE(first.starts_with(std::to_string(::getpid()) + "-")) << first;
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace vantrel::install
