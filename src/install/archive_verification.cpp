/*
 * Compares a downloaded archive's SHA-256 with the official checksum list and branches on the
 * verdict. A match hands the archive to finish_install, and a mismatch fails the run with both
 * hashes. A missing list or entry parks the archive as a pending install that waits for the user's
 * confirmation. verdict_of reduces the fetch result to one of three cases, so the caller has a
 * single branch point.
 */
#include "install/archive_verification.hpp"

#include <fmt/format.h>

#include "config/logger.hpp"
#include "download/channel_loop.hpp"
#include "download/checksum_fetch.hpp"
#include "download/checksum_list.hpp"
#include "download/sha256_file.hpp"
#include "install/archive_outcome.hpp"
#include "install/log_target.hpp"
#include "install/pending_install.hpp"
#include "install/runtime_install.hpp"

namespace vantrel::install {
namespace {

// Mismatch carries the official hash for the error text; Unverified carries the reason shown to
// the user.
struct Verified {};
struct Mismatch {
  std::string expected;
};
struct Unverified {
  std::string reason;
};
using Verdict = std::variant<Verified, Mismatch, Unverified>;

Verdict verdict_of(const download::ChecksumFetchEnd& fetched, std::string_view asset, const std::string& actual) {
  if (const auto* missing = std::get_if<download::ChecksumListUnavailable>(&fetched)) {
    return Unverified{fmt::format("无法获取官方校验值（{}）", missing->text)};
  }
  // A canceled fetch returns before this call and an unavailable list is handled above, so
  // std::get here only ever sees the list's text.
  const auto expected = download::find_checksum_entry(std::get<std::string>(fetched), asset);
  if (!expected) return Unverified{fmt::format("官方 {} 中缺少 {} 的条目", download::kChecksumFileNames[0], asset)};
  if (*expected == actual) return Verified{};
  return Mismatch{*expected};
}

}  // namespace

RunEnd verify_downloaded_archive(RuntimeInstallContext& context, download::HttpClient& client,
                                 download::InstallJob& job, DownloadedArchive archive, StagingDirGuard& staging) {
  const std::string& asset = archive.target.asset;
  const auto fetched = download::fetch_checksum_list(client, context.endpoints, archive.target.url, job);
  // A cancel returns before hashing, so a canceled job never reads the archive.
  if (std::holds_alternative<download::ChecksumFetchCanceled>(fetched)) return RunCanceled{};

  const auto actual = download::sha256_file_hex(archive.archive);
  if (!actual) return RunFailed{actual.error()};

  const auto verdict = verdict_of(fetched, asset, *actual);
  if (std::holds_alternative<Verified>(verdict)) {
    config::log_info(kLogTarget,
                     fmt::format("{} 校验通过（通道 {}）", asset, download::channel_label(archive.channel)));
    // The guard is released before finish_install, so it no longer deletes the staging directory
    // that the install now uses.
    staging.release();
    auto installed = finish_install(context, std::move(archive));
    if (!installed) return RunFailed{std::move(installed.error())};
    return std::move(*installed);
  }
  if (const auto* mismatch = std::get_if<Mismatch>(&verdict)) {
    config::log_error(kLogTarget, fmt::format("{} 校验不通过（期望 {}，实际 {}），已放弃本次安装", asset,
                                              mismatch->expected, *actual));
    return RunFailed{fmt::format("{} 校验不通过，已放弃本次安装：期望 {}，实际 {}。{}", asset, mismatch->expected,
                                 *actual, download::kManualRuntimeHint)};
  }
  const auto& reason = std::get<Unverified>(verdict).reason;
  config::log_warn(kLogTarget, fmt::format("{} 未经校验（{}），等待用户确认后继续", asset, reason));
  // The reason is stored on the archive before archive_outcome runs, so the answer carries
  // "install.unverified" with verified false, and the pending archive keeps the reason too.
  archive.unverified_reason = reason;
  auto outcome = archive_outcome(archive, "needsConfirmation");
  staging.release();
  keep_pending_install(context.pending_install, std::move(archive));
  return outcome;
}

}  // namespace vantrel::install
