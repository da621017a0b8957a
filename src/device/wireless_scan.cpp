/*
 * Runs the two mDNS scans the interface offers: one for devices to connect to, marked against the
 * configuration, and one for devices waiting to pair. Both register with the process-wide scan
 * cancel and poll the adb server with no early-stop test. They differ in which service kinds they
 * keep and in how an mDNS failure is reported.
 */
#include "device/wireless_scan.hpp"

#include <chrono>

#include <fmt/format.h>

#include "config/logger.hpp"
#include "device/log_target.hpp"
#include "platform/printable_text.hpp"

namespace vantrel::device {
namespace {

config::UserError mdns_failed(std::string_view error) {
  return config::user_error_with_detail(config::make_user_error("wireless.mdnsFailed"), error);
}

// Captures adb by reference; the query is used only while the scan call that made it runs.
MdnsQuery query_through(const AdbServerAccess& adb) {
  return [&adb] { return query_mdns_services(adb); };
}

}  // namespace

MdnsPolling wireless_scan_polling() {
  MdnsPolling polling;
  polling.window = kWirelessScanWindow;
  return polling;
}

MdnsPolling pairing_scan_polling() {
  MdnsPolling polling;
  polling.window = kPairingScanWindow;
  return polling;
}

void to_json(nlohmann::ordered_json& out, const WirelessScan& scan) {
  out = nlohmann::ordered_json::object();
  out["devices"] = scan.devices;
  out["mdnsError"] = config::optional_to_json(scan.mdnsError);
}

void to_json(nlohmann::ordered_json& out, const PairingTarget& target) {
  out = nlohmann::ordered_json::object();
  out["ip"] = target.ip;
  out["port"] = target.port;
  out["connectionId"] = target.connectionId;
}

WirelessScan scan_wireless(const AdbServerAccess& adb, state::Guarded<config::AppConfig>& config,
                           WirelessScanCancel& wireless_scan_cancel, const MdnsPolling& polling,
                           std::stop_token stop) {
  // Converting the window to seconds as a double lets the log show fractional windows.
  const std::chrono::duration<double> window = polling.window;
  config::log_info(kLogTarget, fmt::format("开始扫描局域网无线设备（窗口 {} 秒）", window.count()));
  const auto request = wireless_scan_cancel.start();

  // Unlike a port search, no stop test is given, and pairing services are left out.
  const auto found = poll_mdns_services(
      query_through(adb),
      [](const MdnsService& service) { return service.kind != MdnsServiceKind::Pairing; }, polling,
      request.flag(), {}, stop);
  if (!found) {
    config::log_warn(kLogTarget, fmt::format("多播发现不可用：{}", platform::printable_text(found.error())));
    // An mDNS failure is not an error of the call: the result has an empty device list and carries
    // the failure in mdnsError.
    return {{}, mdns_failed(found.error())};
  }

  WirelessScan scan;
  // Services come in services_in_order's order and are marked against the guarded configuration
  // with kFoundByMdns as their source.
  scan.devices = mark_registered_devices(config, services_in_order(*found), kFoundByMdns);
  config::log_info(kLogTarget, fmt::format("扫描结束：发现 {} 台设备", scan.devices.size()));
  return scan;
}

std::expected<std::vector<PairingTarget>, config::UserError> scan_pairing_targets(
    const AdbServerAccess& adb, WirelessScanCancel& wireless_scan_cancel, const MdnsPolling& polling,
    std::stop_token stop) {
  const auto request = wireless_scan_cancel.start();
  const auto found = poll_mdns_services(
      query_through(adb),
      [](const MdnsService& service) { return service.kind == MdnsServiceKind::Pairing; }, polling,
      request.flag(), {}, stop);
  // Unlike scan_wireless, an mDNS failure here is the call's own error, under the same
  // wireless.mdnsFailed code.
  if (!found) return std::unexpected(mdns_failed(found.error()));

  std::vector<PairingTarget> targets;
  targets.reserve(found->size());
  // Each gathered pairing service becomes one target with its ip, port and derived connection id;
  // the map key is not used.
  for (const auto& [key, service] : *found) {
    targets.push_back({service.ip, service.port, connection_id_of(service.ip, service.port)});
  }
  return targets;
}

}  // namespace vantrel::device
