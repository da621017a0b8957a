#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "config/user_error.hpp"
#include "device/adb_client.hpp"
#include "device/discovered_device.hpp"
#include "device/ipv4_address.hpp"
#include "device/local_address.hpp"
#include "device/mdns_services.hpp"
#include "device/tcp_probe.hpp"
#include "device/wireless_scan_cancel.hpp"
#include "state/guarded.hpp"

namespace vantrel::device {

inline constexpr std::uint16_t kSweepPort = 5555;
inline constexpr std::size_t kMaxSweepWorkers = 32;

// Whether one address accepts a TCP connection on the port within the limit.
using PortProbe = std::function<bool(const Ipv4Address&, std::uint16_t port, std::chrono::milliseconds limit)>;

struct SweepSettings {
  std::uint16_t port = kSweepPort;
  std::chrono::milliseconds attempt_limit{300};
  // Addresses not yet tried when it has passed are skipped.
  std::chrono::milliseconds probe_window{3000};
  // Never more than kMaxSweepWorkers threads, and never more than there are addresses.
  std::size_t workers = kMaxSweepWorkers;
  PortProbe probe = tcp_port_accepts;
};

// Whether the address made of the local address's first three bytes and last_byte is another host.
bool is_other_host(const Ipv4Address& local, std::uint8_t last_byte);

// a.b.c.1 to a.b.c.254 of the local address a.b.c.d, without the local address, ascending.
std::vector<Ipv4Address> sweep_candidates(const Ipv4Address& local);

// Tries every candidate once on worker threads that share one index; each worker checks the cancel flag
// (and the stop request), then the deadline, before each attempt, so probing ends at most one attempt
// after either. The addresses that accepted, ascending; an error text when a worker could not start.
std::expected<std::vector<Ipv4Address>, std::string> probe_sweep_candidates(
    std::span<const Ipv4Address> candidates, const SweepSettings& settings, const std::atomic<bool>& cancel,
    std::stop_token stop = {});

// The adb service of a hit that adb lists online under "ip:port", else nothing.
std::optional<MdnsService> sweep_hit_device(const Ipv4Address& hit, std::uint16_t port,
                                            const std::set<std::string>& online_serials);

// What the sweep reaches beyond the network. The Application wires the runtime check and the status
// refresh; tests give their own.
struct SubnetSweep {
  LocalAddressSource local_address = learn_local_ipv4;
  SweepSettings settings;
  // The runtime directory whose adb connects the hits, or "session.environmentNotReady".
  std::function<std::expected<std::filesystem::path, config::UserError>()> runtime_ready;
  // Where list_transports asks which devices are online; its environment (the program's as resolved at
  // start) is also the one the hits' "adb connect" runs in.
  AdbServerAccess adb_server;
  // Records the adb server's transports anew and emits the device status.
  std::function<void()> refresh_device_status;
};

// Finds hosts of the local /24 network that accept TCP connections on the sweep port, connects adb to
// each, and answers those that adb then lists online, as devices found by the sweep. The configuration is
// only read. "wireless.sweepUnavailable" without a local IPv4 address; the runtime check's error when some
// address accepted but the runtime is incomplete.
std::expected<std::vector<DiscoveredDevice>, config::UserError> scan_wireless_ports(
    const SubnetSweep& sweep, state::Guarded<config::AppConfig>& config, WirelessScanCancel& wireless_scan_cancel,
    std::stop_token stop = {});

}  // namespace vantrel::device
