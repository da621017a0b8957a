#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.hpp"
#include "config/user_error.hpp"
#include "device/device_statuses.hpp"
#include "session/app_list_parser.hpp"
#include "session/app_list_run.hpp"
#include "session/session_registry.hpp"
#include "state/guarded.hpp"

namespace vantrel::session {

// What listing a device's apps reaches. The Application wires the callables to the device statuses, the
// adb server and the session start's Wi-Fi link recovery; tests give their own.
struct AppListSources {
  state::Guarded<config::AppConfig>& config;
  SessionRegistry& sessions;
  // The status of the configured device with that id, or none (lookup_device_status).
  std::function<std::optional<device::DeviceStatus>(std::string_view device_id)> device_status;
  // The serials the adb server lists online, or why it could not tell.
  std::function<std::expected<std::set<std::string>, std::string>()> list_transports;
  // Re-establishes a Wi-Fi device's adb link: the address to use from now on, or why not.
  std::function<std::expected<std::string, std::string>(const config::Device&)> resolve_wireless_link;
  // The complete runtime directory, or "session.environmentNotReady".
  std::function<std::expected<std::filesystem::path, config::UserError>()> runtime_ready;
  AppListRunSettings run;
};

// The apps of a configured device in scrcpy's order. The device is reached through its running session's
// connection when it has one, else through its own connection id after its status is checked anew (an
// idle or offline Wi-Fi device that adb does not list has its link re-established first). Errors:
// "session.deviceNotFound", "session.connectionUnknown", "session.deviceOffline", "session.linkFailed",
// "session.environmentNotReady", "apps.listFailed", "apps.unsupportedVersion".
std::expected<std::vector<AppEntry>, config::UserError> list_device_apps(const AppListSources& sources,
                                                                         std::string_view device_id);

}  // namespace vantrel::session
