/*
 * Answers the update check: it fetches the latest scrcpy release through the configured proxy
 * channels, reads the installed runtime's version and classifies the pair with compare_versions.
 * check_failed wraps each step's failure into the "update.checkFailed" user error with that step's
 * own text as detail.
 */
#include "download/update_check.hpp"

#include "download/latest_release.hpp"
#include "download/proxy_address.hpp"
#include "download/runtime_facts.hpp"

namespace vantrel::download {
namespace {

config::UserError check_failed(std::string_view detail) {
  return config::user_error_with_detail(config::make_user_error("update.checkFailed"), detail);
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const UpdateInfo& info) {
  // ordered_json keeps insertion order, so the object always serializes as latest, bestFit,
  // installed, state.
  out = nlohmann::ordered_json::object();
  out["latest"] = info.latest;
  out["bestFit"] = info.bestFit;
  out["installed"] = info.installed;
  out["state"] = info.state;
}

std::optional<std::string> comparable_update_state(std::string_view installed, std::string_view latest) {
  switch (compare_versions(installed, latest)) {
    case VersionOrder::Less:
      return "updateAvailable";
    case VersionOrder::Equal:
      return "upToDate";
    case VersionOrder::Greater:
      return "installedNewer";
    // Unknown falls out of the switch to nullopt, which update_state turns into "notInstalled".
    case VersionOrder::Unknown:
      break;
  }
  return std::nullopt;
}

std::string update_state(std::string_view installed, std::string_view latest) {
  return comparable_update_state(installed, latest).value_or("notInstalled");
}

std::expected<UpdateInfo, config::UserError> check_update(ReleaseAccess& access, const RuntimeProbe& runtime,
                                                          std::stop_token stop) {
  // Only proxies that pass valid_proxies become channels, and the HTTP client is built before the
  // release query, so a bad client setting fails before any fetch.
  const auto channels = valid_proxies(configured_proxies(access.config));
  auto client = build_http_client(access.client);
  if (!client) return std::unexpected(check_failed(client.error()));

  const ChannelLoop loop{.memory = access.memory, .log_target = "env", .stop = stop};
  const auto latest = query_latest_release(loop, channels, *client, access.endpoints);
  if (const auto* failed = std::get_if<LoopFailed>(&latest)) return std::unexpected(check_failed(failed->text));
  // Cancellation through stop comes back as the detail "已取消" rather than as a separate result.
  if (std::holds_alternative<LoopCanceled>(latest)) return std::unexpected(check_failed("已取消"));
  const auto& release = std::get<DownloadTarget>(latest);

  // The runtime is probed only after the release is known; a missing version does not fail the
  // check but reads "unknown".
  const auto dir = runtime.current_dir();
  if (!dir) return std::unexpected(check_failed(dir.error()));
  const std::string installed = runtime.version(*dir).value_or("unknown");
  // bestFit is always the pinned version, whatever the feed says.
  return UpdateInfo{release.version, std::string(kPinnedScrcpyVersion), installed,
                    update_state(installed, release.version)};
}

}  // namespace vantrel::download
