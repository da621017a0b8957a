/*
 * Repeats an mDNS query across a time window and merges every answer into one map keyed by IP text
 * and port. Between polls it pauses for at most max_pause. The loop ends on the caller's done
 * test, the cancel flag, a stop request or the deadline.
 */
#include "device/mdns_polling.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace vantrel::device {

void PollClock::pause_unless_stopped(std::chrono::milliseconds duration, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  // The predicate never holds, so the wait lasts the whole duration unless stop is requested; the
  // local mutex exists only because the wait needs one.
  wake.wait_for(lock, stop, duration, [] { return false; });
}

std::expected<MdnsServiceMap, std::string> poll_mdns_services(
    const MdnsQuery& query, const std::function<bool(const MdnsService&)>& keep, const MdnsPolling& polling,
    const std::atomic<bool>& cancel, const std::function<bool(const MdnsServiceMap&)>& done, std::stop_token stop) {
  const auto deadline = polling.clock.now() + polling.window;

  MdnsServiceMap services;
  bool some_poll_succeeded = false;
  std::string last_error;
  for (;;) {
    auto answer = query();
    if (answer) {
      some_poll_succeeded = true;
      for (MdnsService& service : *answer) {
        if (!keep(service)) continue;
        MdnsServiceKey key{service.ip, service.port};
        // try_emplace leaves an existing key untouched, so the first announcement of an address
        // and port wins over later ones.
        services.try_emplace(std::move(key), std::move(service));
      }
    } else {
      last_error = std::move(answer.error());
    }

    if (done && done(services)) break;
    if (cancel.load() || stop.stop_requested()) break;
    const auto now = polling.clock.now();
    if (now >= deadline) break;
    // Rounded up so that a pause cannot end just short of the deadline; for example, 1.2 ms left
    // becomes a 2 ms pause.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    polling.clock.pause(std::min(left, polling.max_pause), stop);
  }

  if (some_poll_succeeded || cancel.load() || stop.stop_requested()) return services;
  return std::unexpected(std::move(last_error));
}

std::vector<MdnsService> services_in_order(const MdnsServiceMap& services) {
  std::vector<MdnsService> ordered;
  ordered.reserve(services.size());
  for (const auto& [key, service] : services) ordered.push_back(service);
  return ordered;
}

}  // namespace vantrel::device
