/*
 * Lists the apps of a configured device. It first finds the device in the configuration, then
 * picks the connection to list through, then checks that the runtime is ready. It then runs
 * scrcpy's listing and interprets the output with app_list_result. Choosing the connection may
 * re-establish a Wi-Fi link. Every failure comes back as a user error code, and the run's own
 * failure text becomes the detail of "apps.listFailed".
 */
#include "session/device_app_list.hpp"

#include <fmt/format.h>

#include "config/device_list.hpp"
#include "config/logger.hpp"
#include "platform/printable_text.hpp"
#include "session/apps_log_target.hpp"
#include "session/session_stop.hpp"

namespace vantrel::session {
namespace {

// This helper builds an error carrying only a code, for the cases that have no detail to add.
std::unexpected<config::UserError> fail(std::string_view code) {
  return std::unexpected(config::make_user_error(code));
}

std::expected<std::string, config::UserError> relinked_address(const AppListSources& sources,
                                                               const config::Device& device) {
  // The reason the link could not be re-established becomes the detail of "session.linkFailed".
  auto address = sources.resolve_wireless_link(device);
  if (!address) {
    return std::unexpected(
        config::user_error_with_detail(config::make_user_error("session.linkFailed"), address.error()));
  }
  return std::move(*address);
}

// The connection to list through: a running session's, else the device's own once its status allows it.
std::expected<std::string, config::UserError> listing_connection_id(const AppListSources& sources,
                                                                    const config::Device& device) {
  // A running session's connection is used without checking the device's status, since that
  // session already reaches the device.
  if (const auto running = find_running_session(sources.sessions, device.id)) return running->connectionId;

  std::string connection_id = config::device_connection_id(device);
  // An empty id is refused before the status is even looked up.
  if (connection_id.empty()) return fail("session.connectionUnknown");
  const auto status = sources.device_status(device.id);
  if (!status) return fail("session.deviceNotFound");
  // Only a "wifi" device can have its link re-established; any other kind that is offline is
  // refused.
  const bool wifi = device.kind == "wifi";
  switch (*status) {
    case device::DeviceStatus::Idle: {
      // The interface's word may be stale: ask adb again, and go on with what we have if it cannot say.
      const auto online = sources.list_transports();
      if (!online) {
        config::log_warn(kAppsLogTarget, fmt::format("读取应用列表前复核「{}」失败：{}（沿用界面状态继续）",
                                                 platform::printable_text(device.alias),
                                                 platform::printable_text(online.error())));
        return connection_id;
      }
      // An idle wired device that adb does not list is still tried with its own id.
      if (!online->contains(connection_id) && wifi) return relinked_address(sources, device);
      return connection_id;
    }
    case device::DeviceStatus::Offline:
      if (wifi) return relinked_address(sources, device);
      return fail("session.deviceOffline");
    case device::DeviceStatus::Connected:
      return connection_id;
  }
  // This return is reached only for a status value outside the three cases above.
  return fail("session.deviceOffline");
}

}  // namespace

std::expected<std::vector<AppEntry>, config::UserError> list_device_apps(const AppListSources& sources,
                                                                         std::string_view device_id) {
  auto device = find_device(sources.config, device_id);
  if (!device) return std::unexpected(device.error());
  auto connection_id = listing_connection_id(sources, *device);
  if (!connection_id) return std::unexpected(connection_id.error());
  // The runtime is checked only after the connection has been chosen, so a Wi-Fi link may be
  // re-established even when the runtime then turns out not ready.
  auto runtime_dir = sources.runtime_ready();
  if (!runtime_dir) return std::unexpected(runtime_dir.error());

  auto output = run_app_listing(*runtime_dir, *connection_id, sources.run);
  if (!output) {
    return std::unexpected(config::user_error_with_detail(config::make_user_error("apps.listFailed"), output.error()));
  }
  auto entries = app_list_result(output->combined, output->clean_exit);
  // Only a successful listing is logged. The alias and connection id come from the device and pass
  // through printable_text first.
  if (entries) {
    config::log_info(kAppsLogTarget, fmt::format("列出应用：{} 个（设备「{}」，连接标识 {}）", entries->size(),
                                             platform::printable_text(device->alias),
                                             platform::printable_text(*connection_id)));
  }
  return entries;
}

}  // namespace vantrel::session
