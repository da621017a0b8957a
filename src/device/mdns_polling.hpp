#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "device/mdns_services.hpp"

namespace vantrel::device {

// The services gathered over a polling window, by (ip text, port); the first service of a key stays.
using MdnsServiceKey = std::pair<std::string, std::uint16_t>;
using MdnsServiceMap = std::map<MdnsServiceKey, MdnsService>;

using MdnsQuery = std::function<std::expected<std::vector<MdnsService>, std::string>()>;

// The time source of a polling loop; tests replace both with a clock of their own.
struct PollClock {
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  // Waits for the duration, or less when stop is requested.
  std::function<void(std::chrono::milliseconds, std::stop_token)> pause = pause_unless_stopped;

  static void pause_unless_stopped(std::chrono::milliseconds duration, std::stop_token stop);
};

struct MdnsPolling {
  std::chrono::milliseconds window{0};
  std::chrono::milliseconds max_pause{300};
  PollClock clock;
};

inline constexpr std::chrono::seconds kWirelessScanWindow{6};
inline constexpr std::chrono::seconds kPairingScanWindow{4};

// Announcements come and go, so the adb server is asked again and again for a window. The cancel flag (the
// search's own, see WirelessScanCancel) is read after every poll; done, when given, is asked after every poll too and
// ends the polling once it holds. The deadline is tested after a poll only, so a pause that reaches it is
// followed by one last poll. The outcome is the gathered map when some poll succeeded or the polling was
// cancelled, else the last poll's error text. A stop request ends the polling like a cancel.
std::expected<MdnsServiceMap, std::string> poll_mdns_services(
    const MdnsQuery& query, const std::function<bool(const MdnsService&)>& keep, const MdnsPolling& polling,
    const std::atomic<bool>& cancel, const std::function<bool(const MdnsServiceMap&)>& done = {},
    std::stop_token stop = {});

// The map's services in its order.
std::vector<MdnsService> services_in_order(const MdnsServiceMap& services);

}  // namespace vantrel::device
