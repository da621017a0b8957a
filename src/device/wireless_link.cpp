/*
 * Brings up the adb link to a configured Wi-Fi device and, when the configured address does not
 * come online, recovers through the port the device now announces over mDNS. ensure_wireless_link
 * connects, refreshes the tracker and emits statuses, then checks a tracker snapshot.
 * auto_resolve_wireless_port runs it once at the configured address. Only on Unreachable does it
 * search for a different port, retry there and write that port back.
 */
#include "device/wireless_link.hpp"

#include <fmt/format.h>

#include "config/device_list.hpp"
#include "config/logger.hpp"
#include "device/log_target.hpp"
#include "device/tracker_state.hpp"
#include "device/wifi_port_change.hpp"
#include "platform/printable_text.hpp"
#include "platform/unicode_space.hpp"

namespace vantrel::device {
namespace {

// Applies the same checks as any port change; a refused or failed write only logs a warning and
// emits no status, and the caller still returns the working address.
void write_back_port(WirelessContext& context, const config::Device& device, std::uint16_t port) {
  auto written = context.config_writer.update_config_file([&](config::AppConfig& copy) {
    return validate_wifi_port_change(copy.devices, device.id, port);
  });
  if (!written) {
    const auto& error = written.error();
    config::log_warn(kLogTarget, fmt::format("自动解析的新端口写回失败（{}）：{}", device.id,
                                             platform::printable_text(error.detail.value_or(error.code))));
    return;
  }
  emit_device_status(context.statuses);
}

}  // namespace

WirelessLinkCheck ensure_wireless_link(WirelessContext& context, const std::filesystem::path& runtime_dir,
                                       const config::Device& device, const std::string& address) {
  const auto connected = adb_connect(runtime_dir, address, context.adb.env);
  if (!connected) {
    config::log_warn(kLogTarget, fmt::format("无线链路建立失败（{}）：{}", device.alias,
                                             platform::printable_text(connected.error())));
    return {WirelessLinkCheck::Kind::Failed, connected.error()};
  }
  refresh_transports(context.adb, context.statuses.tracker);
  emit_device_status(context.statuses);
  // The snapshot is taken after the refresh, so it shows the state right after this connect;
  // online having no value, before any successful probe, counts as not reachable.
  const auto tracker = tracker_snapshot(context.statuses.tracker);
  const std::string output = std::string(platform::trim_unicode_whitespace(*connected));
  if (!tracker.online || !tracker.online->contains(address)) {
    const std::string error = output.empty() ? std::string("设备仍不可达") : output;
    config::log_warn(kLogTarget,
                     fmt::format("无线链路建立失败（{}）：{}", device.alias, platform::printable_text(error)));
    return {WirelessLinkCheck::Kind::Unreachable, error};
  }
  config::log_info(kLogTarget,
                   fmt::format("无线链路已建立（{}）：{}", device.alias, platform::printable_text(output)));
  return {};
}

std::expected<std::string, std::string> auto_resolve_wireless_port(WirelessContext& context,
                                                                   const config::Device& device) {
  // An unset runtime_dir callable is reported as an error before anything tries to call it.
  if (!context.adb.runtime_dir) return std::unexpected(std::string("unknown runtime directory"));
  const auto runtime_dir = context.adb.runtime_dir();
  if (!runtime_dir) return std::unexpected(runtime_dir.error());
  const std::string address = config::device_connection_id(device);
  const auto first = ensure_wireless_link(context, *runtime_dir, device, address);
  if (first.kind == WirelessLinkCheck::Kind::Established) return address;
  // Failed means adb connect itself failed, where a port search would not help; only Unreachable
  // goes on.
  if (first.kind == WirelessLinkCheck::Kind::Failed) return std::unexpected(first.error);

  const std::string ip = std::string(platform::trim_unicode_whitespace(device.ip));
  // Services are matched by their ip text, so a search runs only for a dotted IPv4 address;
  // otherwise the first error stands.
  if (!is_dotted_ipv4(ip)) return std::unexpected(first.error);
  const auto port = resolve_connect_port(adb_mdns_query(context.adb), context.wireless_scan_cancel, ip,
                                         device.port, context.recovery_port_polling, context.stop);
  // Finding no port, or the configured one, returns the first attempt's error rather than the
  // search's.
  if (!port || *port == device.port) return std::unexpected(first.error);

  config::log_info(kLogTarget,
                   fmt::format("连接失败后自动解析端口（{}）：{} → {}", device.alias, device.port, *port));
  const std::string moved = fmt::format("{}:{}", ip, *port);
  const auto second = ensure_wireless_link(context, *runtime_dir, device, moved);
  if (second.kind != WirelessLinkCheck::Kind::Established) return std::unexpected(second.error);
  // The port is stored only once the second link is confirmed. For example, a device moved from
  // 37000 to 41000 gets 41000 written only after ip:41000 is listed online.
  write_back_port(context, device, *port);
  return moved;
}

}  // namespace vantrel::device
