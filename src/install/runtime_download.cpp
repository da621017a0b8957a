/*
 * Drives one download run from choosing the target to handing the archive to verification.
 * pick_target yields the version and asset, and download_order puts the target's preferred channel
 * first. create_staging_dir makes a private directory beside the runtime directory, and
 * run_channel_loop tries the channels in that order, streaming the body into a file there and
 * emitting progress. One ChannelLoop, carrying the job, serves both the release query and the
 * transfer. The StagingDirGuard is passed to the verification together with the archive.
 */
#include "install/runtime_download.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "config/logger.hpp"
#include "download/channel_loop.hpp"
#include "download/file_sink.hpp"
#include "download/latest_release.hpp"
#include "download/proxy_address.hpp"
#include "download/runtime_target.hpp"
#include "install/archive_verification.hpp"
#include "install/log_target.hpp"
#include "install/runtime_replacement.hpp"
#include "install/staging_dir.hpp"
#include "platform/file_io.hpp"

namespace vantrel::install {
namespace {

namespace fs = std::filesystem;

using TargetEnd = std::variant<download::DownloadTarget, RunFailed, RunCanceled>;

TargetEnd pick_target(RuntimeInstallContext& context, const download::ChannelLoop& loop,
                      const std::vector<download::ChannelView>& channels, download::HttpClient& client, bool latest) {
  // Pinned mode reads no feed: the asset URL comes from the endpoints and platform alone, and a
  // failure there ends the run.
  if (!latest) {
    auto target = download::runtime_asset_url(context.endpoints, context.platform);
    if (!target) return RunFailed{std::move(target.error())};
    return std::move(*target);
  }
  auto found = download::query_latest_release(loop, channels, client, context.endpoints);
  // A cancel during the feed query ends the run. Any other feed failure falls back to a best-fit
  // target built with the failure text, and only a failure of that fallback ends the run.
  if (auto* target = std::get_if<download::DownloadTarget>(&found)) return std::move(*target);
  if (std::holds_alternative<download::LoopCanceled>(found)) return RunCanceled{};
  auto fallback = download::best_fit_fallback_target(std::get<download::LoopFailed>(found).text, context.endpoints,
                                                     context.platform);
  if (!fallback) return RunFailed{std::move(fallback.error())};
  return std::move(*fallback);
}

// The preferred channel first when it is one of the channels, then the others in their order.
std::vector<download::ChannelView> download_order(const std::vector<download::ChannelView>& channels,
                                                  const download::DownloadTarget& target) {
  // Without a preferred channel, or with one that is not among the valid channels, the order is
  // unchanged. For example, channels A, B, C with B preferred give B, A, C.
  if (!target.preferred_channel || std::ranges::find(channels, *target.preferred_channel) == channels.end()) {
    return channels;
  }
  std::vector<download::ChannelView> order{*target.preferred_channel};
  for (const auto& channel : channels) {
    if (channel != *target.preferred_channel) order.push_back(channel);
  }
  return order;
}

std::expected<fs::path, std::string> create_staging_dir(RuntimeInstallContext& context) {
  const auto dir = current_scrcpy_dir(context);
  if (!dir) return std::unexpected(dir.error());
  const auto place = runtime_dir_place(*dir);
  // A runtime directory whose place cannot be derived is refused before anything is created.
  if (!place) return std::unexpected(std::string("运行环境目录路径异常"));
  std::error_code error;
  fs::create_directories(place->parent, error);
  if (error) return std::unexpected(fmt::format("创建临时目录的父目录失败：{}", platform::error_text(error)));
  fs::path staging = place->parent / fmt::format(".staging-scrcpy-{}", unique_suffix());
  // mkdir fails when the name already exists, unlike create_directories. Mode 0700 gives access to
  // the owner only.
  if (::mkdir(staging.c_str(), 0700) != 0) {
    return std::unexpected(
        fmt::format("创建临时目录失败：{}", platform::error_text(std::error_code(errno, std::generic_category()))));
  }
  return staging;
}

}  // namespace

void emit_download_progress(const RuntimeInstallContext& context, std::uint32_t attempt, std::uint32_t attempt_total,
                            const download::ChannelView& channel) {
  auto progress = new_install_progress("download", 0);
  progress.attempt = attempt;
  progress.attemptTotal = attempt_total;
  progress.attemptChannelView = channel;
  emit_install_progress(context, progress);
}

RunEnd download_runtime(RuntimeInstallContext& context, download::InstallJob& job, bool latest) {
  // Only valid configured proxies become channels, and this one list serves both the release query
  // and the download.
  const auto channels = download::valid_proxies(download::configured_proxies(context.config));
  auto client = download::build_http_client(context.client);
  if (!client) return RunFailed{std::move(client.error())};

  // stop is left empty, and on_attempt turns each channel attempt into a "download" event carrying
  // the attempt counts.
  const download::ChannelLoop loop{
      .memory = context.channel_memory,
      .log_target = kLogTarget,
      .job = &job,
      .stop = {},
      .on_attempt = [&](std::uint32_t attempt, std::uint32_t total, const download::ChannelView& channel) {
        emit_download_progress(context, attempt, total, channel);
      },
  };
  auto picked = pick_target(context, loop, channels, *client, latest);
  if (auto* failed = std::get_if<RunFailed>(&picked)) return std::move(*failed);
  if (std::holds_alternative<RunCanceled>(picked)) return RunCanceled{};
  const auto& target = std::get<download::DownloadTarget>(picked);

  const auto order = download_order(channels, target);
  config::log_info(kLogTarget, fmt::format("开始获取运行环境：目标 v{}（{}，可用通道 {} 条）", target.version, target.asset,
                                           order.size()));
  if (target.fallback_note) config::log_warn(kLogTarget, fmt::format("下载目标回退：{}", *target.fallback_note));

  auto staging_dir = create_staging_dir(context);
  if (!staging_dir) return RunFailed{std::move(staging_dir.error())};
  // From here the StagingDirGuard holds the staging directory across every return below.
  StagingDirGuard staging(*staging_dir);
  const fs::path archive = *staging_dir / target.asset;

  auto started = new_install_progress("download", 0);
  set_progress_detail(started, target.asset);
  emit_install_progress(context, started);

  const auto delivered = download::run_channel_loop(
      loop, order, [&](const download::ChannelView& channel, const download::FetchControl& control) {
        // Each attempt builds its own sink at the same archive path. Its body callback reports
        // bytes received against the length, together with the attempt's channel.
        download::FileSink sink(archive, [&](const download::BodyProgress& body) {
          auto progress = new_install_progress("download", body.percent, channel);
          set_progress_detail(progress, target.asset);
          progress.done = body.received;
          progress.total = body.length;
          emit_install_progress(context, progress);
        });
        if (auto fetched = client->fetch(download::proxied_url(channel, target.url), sink, control); !fetched) {
          return std::expected<void, download::FetchError>(std::unexpect, std::move(fetched.error()));
        }
        // A fetch can succeed and the sink can still fail when it finishes; that error is wrapped
        // as a FetchFailure whose flag is false.
        if (auto finished = sink.finish(); !finished) {
          return std::expected<void, download::FetchError>(std::unexpect,
                                                           download::FetchFailure{std::move(finished.error()), false});
        }
        return std::expected<void, download::FetchError>();
      });
  // The loop answers with the channel that delivered, which labels the verify event and gives the
  // proxied URL recorded with the archive.
  if (const auto* failed = std::get_if<download::LoopFailed>(&delivered)) return RunFailed{failed->text};
  if (std::holds_alternative<download::LoopCanceled>(delivered)) return RunCanceled{};
  const auto& channel = std::get<download::ChannelView>(delivered);

  auto verifying = new_install_progress("verify", 100, channel);
  set_progress_detail(verifying, target.asset);
  emit_install_progress(context, verifying);

  DownloadedArchive downloaded;
  downloaded.staging_dir = *staging_dir;
  downloaded.archive = archive;
  downloaded.target = target;
  downloaded.channel = channel;
  downloaded.channel_url = download::proxied_url(channel, target.url);
  return verify_downloaded_archive(context, *client, job, std::move(downloaded), staging);
}

}  // namespace vantrel::install
