/*
 * Passes the user's cancel and channel-switch requests to the update download job held in the
 * slot, inside the slot's with access, and logs each request.
 */
#include "self_update/app_update_control.hpp"

#include "config/logger.hpp"

namespace vantrel::self_update {

void cancel_app_update(UpdateDownloadSlot& download) {
  download.with([](const std::shared_ptr<download::InstallJob>& job) {
    // With no job there is nothing to cancel, and nothing is logged.
    if (!job) return;
    config::log_info("app-update", "用户请求取消应用更新下载");
    job->request_download_cancel();
  });
}

std::expected<void, std::string> switch_app_update_channel(UpdateDownloadSlot& download) {
  return download.with([](const std::shared_ptr<download::InstallJob>& job) -> std::expected<void, std::string> {
    // Unlike cancel, a switch with no running download is reported to the caller as an error.
    if (!job) return std::unexpected(std::string("当前没有进行中的应用更新下载"));
    config::log_info("app-update", "用户请求切换应用更新下载通道");
    job->request_channel_switch();
    return {};
  });
}

}  // namespace vantrel::self_update
