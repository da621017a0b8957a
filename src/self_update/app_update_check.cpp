/*
 * Checks the program's latest release against the running version. It builds an HTTP client and
 * fetches the release feed through the official channel only. It then parses the release, picks
 * the candidate for this architecture and package kind, and rates it against the running version.
 * A downloaded package survives only when the result is "updateAvailable" and that package is the
 * same version with its file present; the state then becomes "ready". Otherwise the package is
 * discarded, and the candidate is stored in the update-check slot.
 */
#include "self_update/app_update_check.hpp"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "config/logger.hpp"
#include "download/release_feed.hpp"
#include "self_update/app_update_package_kind.hpp"
#include "self_update/app_update_release.hpp"
#include "self_update/app_update_versions.hpp"
#include "self_update/log_target.hpp"

namespace vantrel::self_update {
namespace {

AppUpdateError check_failed(const download::AttemptNotes& notes) {
  return update_error_check(fmt::format("更新检查失败（{}）", download::join_attempt_notes(notes)));
}

// The feed body from the official API host, or the check's failure.
std::expected<std::string, AppUpdateError> fetch_official_feed(download::ReleaseAccess& access,
                                                               download::HttpClient& client, std::stop_token stop) {
  const std::string feed_url = download::app_latest_release_feed(access.endpoints);
  // The only channel: a mirror could serve a feed with the digest of its own package.
  const std::vector<download::ChannelView> official{download::ChannelView::official()};
  // The channel memory decides which of the channels are tried; if none remain, the loop is
  // skipped and the check fails.
  const auto candidates = access.memory.with(
      [&](const download::ChannelMemory& memory) { return download::channel_candidates(memory, official); });
  download::AttemptNotes notes;
  for (const auto& channel : candidates) {
    const std::string label = download::channel_label(channel);
    config::log_info(kLogTarget, fmt::format("检查更新：尝试通道 {}", label));
    // A channel that does not pass the official-TLS test is noted and never fetched.
    if (!download::is_official_tls_source(access.endpoints, channel.is_official(), feed_url)) {
      notes.push_back(fmt::format("{}：发布信息只从官方地址经 TLS 读取", label));
      continue;
    }
    auto body = client.get_bytes(feed_url, download::FetchControl{.stop = stop});
    if (body) return std::move(*body);
    // A cancellation ends the whole check; no further channel is tried.
    if (std::holds_alternative<download::Interruption>(body.error())) {
      notes.push_back(fmt::format("{}：已取消", label));
      break;
    }
    const auto& failure = std::get<download::FetchFailure>(body.error());
    config::log_warn(kLogTarget, fmt::format("更新检查通道「{}」失败：{}{}", label, failure.message,
                                             failure.channel_failed ? "（本次运行内不再尝试该通道）" : ""));
    // The failure is added to the notes for the final message and recorded in the channel memory.
    download::note_channel_failure(access.memory, notes, channel, failure);
  }
  return std::unexpected(check_failed(notes));
}

bool kept_file_exists(const KeptUpdatePackage& package) {
  std::error_code error;
  // With the error_code overload, an error while checking counts as a missing file.
  return std::filesystem::exists(package.path, error);
}

}  // namespace

std::expected<AppUpdateCheck, AppUpdateError> check_app_update(download::ReleaseAccess& access, AppUpdateSlots& slots,
                                                               const AppUpdateHost& host, std::stop_token stop) {
  const std::string& current = host.running_version;
  auto client = download::build_http_client(access.client);
  // Every early return before the slots are touched leaves both slots unchanged.
  if (!client) return std::unexpected(update_error_check(client.error()));

  const auto body = fetch_official_feed(access, *client, stop);
  if (!body) return std::unexpected(body.error());
  const auto release = download::deserialize_release(*body);
  if (!release) return std::unexpected(update_error_check(fmt::format("发布信息解析失败：{}", release.error())));

  // The package kind comes from the AppImage path and the user id, and it selects which asset the
  // candidate names.
  const PackageKind kind = linux_package_kind(host.appimage, host.user_id);
  auto candidate = pick_update_candidate(*release, host.architecture, kind, access.endpoints);
  if (!candidate) return std::unexpected(candidate.error());
  auto state = app_update_state(current, candidate->version);
  if (!state) return std::unexpected(state.error());
  config::log_info(kLogTarget, fmt::format("检查更新完成：当前 {}，线上 {}（{}），结果 {}", current, candidate->version,
                                           candidate->asset_name, *state));

  bool keeps_package = false;
  if (*state == "updateAvailable") {
    keeps_package = slots.downloaded_update.with([&](const std::optional<KeptUpdatePackage>& kept) {
      // The kept package only counts when it has the same version string as the candidate and its
      // file still exists.
      return kept && kept->version == candidate->version && kept_file_exists(*kept);
    });
  }
  if (keeps_package) {
    *state = "ready";
  } else {
    // Any other case drops the kept package, for example one downloaded for an older release.
    discard_downloaded_update(slots.downloaded_update);
  }

  AppUpdateCheck answer{current, candidate->version, std::move(*state)};
  // The candidate is stored only on success and replaces any earlier one; start_app_update reads
  // it from here.
  slots.update_check.put(std::move(*candidate));
  return answer;
}

}  // namespace vantrel::self_update
