// Latency from a device change that the (fake) adb server writes to the "device-status" event the
// tracking loop emits for it, over many changes, side by side with a bare client that reads the same
// frames from the same server in the same run. Prints median and worst of both and their ratios.
//
//   device_status_latency_bench [changes]   (default 1000)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "device/device_tracker.hpp"
#include "support/fake_adb_server.hpp"

namespace {

using namespace vantrel;
using Clock = std::chrono::steady_clock;

// Arrival times of what a receiver saw, in order.
class Arrivals {
 public:
  void add(Clock::time_point at) {
    std::lock_guard lock(mutex_);
    times_.push_back(at);
    changed_.notify_all();
  }
  // The arrival with that index, waiting up to the limit for it.
  std::optional<Clock::time_point> wait_for(std::size_t index, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, limit, [&] { return times_.size() > index; })) return std::nullopt;
    return times_[index];
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Clock::time_point> times_;
};

// Takes the time of every "device-status" as the loop emits it.
class TimingSink : public state::EventSink {
 public:
  explicit TimingSink(Arrivals& arrivals) : arrivals_(arrivals) {}
  void emit(std::string_view name, const nlohmann::ordered_json&) override {
    if (name == "device-status") arrivals_.add(Clock::now());
  }

 private:
  Arrivals& arrivals_;
};

// The least a client can do: one socket, the subscription request, and a time for every complete frame.
class BareSubscriber {
 public:
  BareSubscriber(std::uint16_t port, Arrivals& arrivals) : arrivals_(arrivals) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) std::abort();
    const std::string request = "0012host:track-devices";
    if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) std::abort();
    reader_ = std::thread([this] { read(); });
  }
  ~BareSubscriber() {
    ::shutdown(fd_, SHUT_RDWR);
    reader_.join();
    ::close(fd_);
  }

 private:
  void read() {
    std::string buffer;
    bool status_read = false;
    char chunk[4096];
    for (;;) {
      const ssize_t got = ::recv(fd_, chunk, sizeof(chunk), 0);
      if (got <= 0) return;
      buffer.append(chunk, static_cast<std::size_t>(got));
      if (!status_read) {
        if (buffer.size() < 4) continue;
        buffer.erase(0, 4);
        status_read = true;
      }
      while (buffer.size() >= 4) {
        const std::size_t length = std::stoul(buffer.substr(0, 4), nullptr, 16);
        if (buffer.size() < 4 + length) break;
        buffer.erase(0, 4 + length);
        arrivals_.add(Clock::now());
      }
    }
  }

  Arrivals& arrivals_;
  int fd_ = -1;
  std::thread reader_;
};

struct Summary {
  double median_us = 0;
  double worst_us = 0;
};

Summary summarize(std::vector<double> micros) {
  std::ranges::sort(micros);
  return {micros[micros.size() / 2], micros.back()};
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t changes = argc > 1 ? std::stoul(argv[1]) : 1000;
  constexpr std::chrono::milliseconds kWait{2000};

  auto stream = std::make_shared<testing::FakeAdbStream>();
  testing::FakeAdbServer server;
  server.on("host:version", {testing::FakeAdbStep::send(testing::FakeAdbServer::okay("0029"))});
  server.on("host:track-devices", {testing::FakeAdbStep::send("OKAY"),
                                   testing::FakeAdbStep::send(testing::FakeAdbServer::frame("")),
                                   testing::FakeAdbStep::serve(stream)});

  config::AppConfig settings = config::default_config();
  settings.devices = {{"dev-1", "Phone", "usb", "R58M", "", 0, {}}, {"dev-2", "Tablet", "wifi", "", "10.0.0.2", 5555, {}}};
  state::Guarded<config::AppConfig> config(settings);
  device::TrackerSlot tracker_state;
  state::Guarded<device::StatusCache> cache;
  Arrivals tracked;
  Arrivals bare;
  TimingSink sink(tracked);
  device::DeviceStatusSources sources{config, tracker_state, cache, {}, sink};
  device::DeviceTrackerLinks links{.statuses = sources, .timings = device::TrackerTimings{}};
  links.access.env = testing::adb_server_env(server.port());
  links.reap_ended_sessions = [] {};

  device::DeviceTracker tracker(std::move(links), {});
  BareSubscriber subscriber(server.port(), bare);
  if (!stream->wait_attached(2, kWait) || !tracked.wait_for(0, kWait) || !bare.wait_for(0, kWait)) {
    std::fprintf(stderr, "the subscriptions did not start\n");
    return 1;
  }

  std::vector<double> tracker_us;
  std::vector<double> bare_us;
  for (std::size_t i = 1; i <= changes; ++i) {
    const std::string list = i % 2 == 1 ? "R58M\tdevice\n10.0.0.2:5555\toffline\n" : "";
    const auto sent = Clock::now();
    stream->send(testing::FakeAdbServer::frame(list));
    const auto seen_bare = bare.wait_for(i, kWait);
    const auto seen_tracked = tracked.wait_for(i, kWait);
    if (!seen_bare || !seen_tracked) {
      std::fprintf(stderr, "change %zu was not seen\n", i);
      return 1;
    }
    bare_us.push_back(std::chrono::duration<double, std::micro>(*seen_bare - sent).count());
    tracker_us.push_back(std::chrono::duration<double, std::micro>(*seen_tracked - sent).count());
  }
  tracker.stop();

  const Summary t = summarize(tracker_us);
  const Summary b = summarize(bare_us);
  std::printf("%zu device changes, fake adb server on loopback\n", changes);
  std::printf("%-36s %12s %12s\n", "", "median", "worst");
  std::printf("%-36s %9.1f us %9.1f us\n", "change -> device-status (tracker)", t.median_us, t.worst_us);
  std::printf("%-36s %9.1f us %9.1f us\n", "change -> frame read (bare client)", b.median_us, b.worst_us);
  std::printf("tracker / bare client: median %.2f, worst %.2f\n", t.median_us / b.median_us, t.worst_us / b.worst_us);
  return 0;
}
