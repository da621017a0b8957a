/*
 * Finds adb devices on the local /24 network. It probes a TCP port on every other host address,
 * connects adb to each address that accepts, and reports those that adb then lists online. Probing
 * runs on jthreads that pull candidates from a shared atomic index and append hits under a mutex.
 * Cancellation, a stop request or a shared deadline end it early.
 */
#include "device/subnet_sweep.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "config/logger.hpp"
#include "device/log_target.hpp"
#include "platform/printable_text.hpp"

namespace vantrel::device {
namespace {

// Shared by the workers of one sweep: the candidates, port, limits and deadline are read-only.
struct SweepWork {
  // The deadline is fixed when the work is built, so the probe window counts from the start of the
  // sweep, not from each worker's start.
  SweepWork(std::span<const Ipv4Address> candidates, const SweepSettings& settings, const std::atomic<bool>& cancel,
            std::stop_token stop)
      : candidates(candidates),
        settings(settings),
        deadline(std::chrono::steady_clock::now() + settings.probe_window),
        cancel(cancel),
        stop(std::move(stop)) {}

  std::span<const Ipv4Address> candidates;
  const SweepSettings& settings;
  std::chrono::steady_clock::time_point deadline;
  const std::atomic<bool>& cancel;
  std::stop_token stop;
  std::atomic<std::size_t> next_index{0};
  std::mutex hits_mutex;
  std::vector<Ipv4Address> hits;
};

void lan_scan_worker(SweepWork& work) {
  for (;;) {
    // fetch_add hands each index to exactly one worker, so no address is tried twice; an index
    // past the end makes the worker return.
    const std::size_t index = work.next_index.fetch_add(1);
    if (index >= work.candidates.size()) return;
    if (work.cancel.load() || work.stop.stop_requested()) return;
    if (std::chrono::steady_clock::now() >= work.deadline) return;

    const Ipv4Address& candidate = work.candidates[index];
    // The probe runs without the lock and only the append is serialised, so hits arrive in
    // completion order.
    if (work.settings.probe(candidate, work.settings.port, work.settings.attempt_limit)) {
      std::lock_guard lock(work.hits_mutex);
      work.hits.push_back(candidate);
    }
  }
}

std::size_t worker_count(std::size_t candidates, std::size_t wanted) {
  const std::size_t limit = std::clamp<std::size_t>(wanted, 1, kMaxSweepWorkers);
  // For example, 254 candidates with 50 workers wanted give 32 workers, and 5 candidates give 5.
  // No candidates still give 1 worker, which returns at once.
  return std::min(std::max<std::size_t>(candidates, 1), limit);
}

}  // namespace

bool is_other_host(const Ipv4Address& local, std::uint8_t last_byte) { return local.bytes[3] != last_byte; }

std::vector<Ipv4Address> sweep_candidates(const Ipv4Address& local) {
  std::vector<Ipv4Address> candidates;
  candidates.reserve(254);
  for (int last = 1; last <= 254; ++last) {
    const auto byte = static_cast<std::uint8_t>(last);
    if (!is_other_host(local, byte)) continue;
    Ipv4Address candidate = local;
    candidate.bytes[3] = byte;
    candidates.push_back(candidate);
  }
  return candidates;
}

std::expected<std::vector<Ipv4Address>, std::string> probe_sweep_candidates(
    std::span<const Ipv4Address> candidates, const SweepSettings& settings, const std::atomic<bool>& cancel,
    std::stop_token stop) {
  SweepWork work(candidates, settings, cancel, std::move(stop));

  std::string start_error;
  {
    std::vector<std::jthread> workers;
    const std::size_t count = worker_count(candidates.size(), settings.workers);
    workers.reserve(count);
    try {
      for (std::size_t i = 0; i < count; ++i) workers.emplace_back([&work] { lan_scan_worker(work); });
    } catch (const std::system_error& error) {
      // The error is returned only after the block ends, so no worker still uses the work held on
      // this stack frame.
      start_error = fmt::format("无法启动扫描线程：{}", error.what());
    }
    // The workers that did start finish their candidates and are joined here.
  }
  if (!start_error.empty()) return std::unexpected(std::move(start_error));

  // Sorted by the address's byte-wise numeric order, so the result is ascending whichever worker
  // found what.
  std::sort(work.hits.begin(), work.hits.end());
  return std::move(work.hits);
}

std::optional<MdnsService> sweep_hit_device(const Ipv4Address& hit, std::uint16_t port,
                                            const std::set<std::string>& online_serials) {
  const std::string ip = to_string(hit);
  // A hit counts only when adb lists it online under exactly ip:port.
  if (!online_serials.contains(connection_id_of(ip, port))) return std::nullopt;
  return MdnsService{ip, MdnsServiceKind::Adb, ip, port};
}

std::expected<std::vector<DiscoveredDevice>, config::UserError> scan_wireless_ports(
    const SubnetSweep& sweep, state::Guarded<config::AppConfig>& config, WirelessScanCancel& wireless_scan_cancel,
    std::stop_token stop) {
  const auto local = sweep.local_address ? sweep.local_address() : std::nullopt;
  if (!local) return std::unexpected(config::make_user_error("wireless.sweepUnavailable"));

  const std::vector<Ipv4Address> candidates = sweep_candidates(*local);
  const std::uint16_t port = sweep.settings.port;
  config::log_info(kLogTarget, fmt::format("本机出口 IPv4 为 {}，开始扫描 {} 个地址的 {} 端口", to_string(*local),
                                           candidates.size(), port));

  // One cancel request covers both the probing, through its flag, and the connect loop below.
  const auto request = wireless_scan_cancel.start();
  auto hits = probe_sweep_candidates(candidates, sweep.settings, request.flag(), stop);
  if (!hits) return std::unexpected(config::internal_user_error(fmt::format("后台任务执行失败：{}", hits.error())));
  // Returns before the runtime check, so a missing runtime is reported only when some address
  // accepted.
  if (hits->empty()) {
    config::log_info(kLogTarget, "端口扫描结束：没有探测到可连的端口");
    return std::vector<DiscoveredDevice>{};
  }

  if (!sweep.runtime_ready) {
    return std::unexpected(config::make_user_error("session.environmentNotReady"));
  }
  const auto runtime_dir = sweep.runtime_ready();
  if (!runtime_dir) return std::unexpected(runtime_dir.error());

  for (const Ipv4Address& hit : *hits) {
    // Hits not yet connected when a cancel or stop arrives are skipped; the refresh and transport
    // listing below still run.
    if (request.cancelled() || stop.stop_requested()) break;
    const std::string target = connection_id_of(to_string(hit), port);
    const auto connected = adb_connect(*runtime_dir, target, sweep.adb_server.env);
    // A failed connect is only logged; the hit still counts if adb already lists it online.
    if (!connected) {
      config::log_warn(kLogTarget, fmt::format("端口扫描命中但连接失败（{}）：{}", target,
                                               platform::printable_text(connected.error())));
    } else {
      config::log_info(kLogTarget, fmt::format("端口扫描命中并已发起连接：{}", target));
    }
  }

  if (sweep.refresh_device_status) sweep.refresh_device_status();
  // A failed transport listing counts as no device online, so every hit is dropped rather than the
  // scan failing.
  const std::set<std::string> online = list_transports(sweep.adb_server).value_or(std::set<std::string>{});
  std::vector<MdnsService> services;
  for (const Ipv4Address& hit : *hits) {
    if (auto service = sweep_hit_device(hit, port, online)) services.push_back(std::move(*service));
  }

  std::vector<DiscoveredDevice> devices = mark_registered_devices(config, services, kFoundBySweep);
  config::log_info(kLogTarget, fmt::format("端口扫描结束：{} 台可连接", devices.size()));
  return devices;
}

}  // namespace vantrel::device
