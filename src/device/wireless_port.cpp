/*
 * Finds a device's adb connect port among mDNS services by polling the adb server until a usable
 * service shows up or the window ends. One pick rule serves both as the early-stop test and as the
 * final choice, so the moment polling stops and the returned port agree.
 */
#include "device/wireless_port.hpp"

#include <fmt/format.h>

namespace vantrel::device {

std::optional<std::uint16_t> pick_connect_service(std::span<const MdnsService> services, std::string_view ip,
                                                  std::optional<std::uint16_t> excluded) {
  std::optional<std::uint16_t> lowest;
  for (const auto& service : services) {
    // Pairing services never count as a connect target; every other kind at exactly that ip text
    // does.
    if (service.ip != ip || service.kind == MdnsServiceKind::Pairing) continue;
    if (excluded && service.port == *excluded) continue;
    // Taking the lowest makes the answer independent of service order; for example, ports 41000
    // and 37000 for one ip yield 37000.
    if (!lowest || service.port < *lowest) lowest = service.port;
  }
  return lowest;
}

std::expected<std::uint16_t, std::string> resolve_connect_port(const MdnsQuery& query, WirelessScanCancel& cancel,
                                                               std::string_view ip,
                                                               std::optional<std::uint16_t> excluded,
                                                               const MdnsPolling& polling, std::stop_token stop) {
  auto pick = [&](const MdnsServiceMap& gathered) {
    const auto services = services_in_order(gathered);
    return pick_connect_service(services, ip, excluded);
  };
  // Starting through the process-wide cancel makes this search one that a wireless scan cancel can
  // stop.
  const auto request = cancel.start();
  const auto found = poll_mdns_services(
      query, [](const MdnsService&) { return true; }, polling, request.flag(),
      [&](const MdnsServiceMap& gathered) { return pick(gathered).has_value(); }, stop);
  if (!found) return std::unexpected(found.error());
  if (auto port = pick(*found)) return *port;
  return std::unexpected(fmt::format("未能解析出 {} 的连接端口：设备可能已关闭无线调试，或网络收不到多播", ip));
}

MdnsPolling port_search_polling(std::chrono::milliseconds window) {
  MdnsPolling polling;
  polling.window = window;
  return polling;
}

MdnsQuery adb_mdns_query(const AdbServerAccess& adb) {
  // The lambda holds adb by reference, so the server access must outlive the returned query.
  return [&adb] { return query_mdns_services(adb); };
}

}  // namespace vantrel::device
