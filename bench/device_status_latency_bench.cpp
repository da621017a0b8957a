// Latency from a device change that the (fake) adb server writes to the "device-status" event the
// tracking loop emits for it, over 1,000 changes a run, side by side with a bare client that reads the
// same frames from the same server at the same time. The benchmark's time is the loop's latency; its
// counters and the summary at the end give median and worst of both and their ratios.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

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
  if (micros.empty()) return {};
  std::ranges::sort(micros);
  return {micros[micros.size() / 2], micros.back()};
}

constexpr std::chrono::milliseconds kWait{2000};

// One server with two subscribers: the tracking loop and the bare client.
class Rig {
 public:
  Rig() : sink_(tracked_) {
    server_.on("host:version", {testing::FakeAdbStep::send(testing::FakeAdbServer::okay("0029"))});
    server_.on("host:track-devices",
               {testing::FakeAdbStep::send("OKAY"), testing::FakeAdbStep::send(testing::FakeAdbServer::frame("")),
                testing::FakeAdbStep::serve(stream_)});
    device::DeviceTrackerLinks links{.statuses = sources_};
    links.access.env = testing::adb_server_env(server_.port());
    tracker_.emplace(std::move(links), std::stop_token{});
    subscriber_.emplace(server_.port(), bare_);
    if (!stream_->wait_attached(2, kWait) || !tracked_.wait_for(0, kWait) || !bare_.wait_for(0, kWait)) {
      std::fprintf(stderr, "the subscriptions did not start\n");
      std::abort();
    }
  }

  // Sends the next change; the latencies of both readers in microseconds, or nothing when one missed it.
  std::optional<std::pair<double, double>> change() {
    ++changes_;
    const std::string list = changes_ % 2 == 1 ? "R58M\tdevice\n10.0.0.2:5555\toffline\n" : "";
    const auto sent = Clock::now();
    stream_->send(testing::FakeAdbServer::frame(list));
    const auto seen_tracked = tracked_.wait_for(changes_, kWait);
    const auto seen_bare = bare_.wait_for(changes_, kWait);
    if (!seen_tracked || !seen_bare) return std::nullopt;
    return std::pair{std::chrono::duration<double, std::micro>(*seen_tracked - sent).count(),
                     std::chrono::duration<double, std::micro>(*seen_bare - sent).count()};
  }

 private:
  std::shared_ptr<testing::FakeAdbStream> stream_ = std::make_shared<testing::FakeAdbStream>();
  testing::FakeAdbServer server_;
  state::Guarded<config::AppConfig> config_{[] {
    config::AppConfig settings = config::default_config();
    settings.devices = {{"dev-1", "Phone", "usb", "R58M", "", 0, {}},
                        {"dev-2", "Tablet", "wifi", "", "10.0.0.2", 5555, {}}};
    return settings;
  }()};
  device::TrackerSlot tracker_state_;
  state::Guarded<device::StatusCache> cache_;
  Arrivals tracked_;
  Arrivals bare_;
  TimingSink sink_;
  device::DeviceStatusSources sources_{config_, tracker_state_, cache_, {}, sink_};
  std::size_t changes_ = 0;
  std::optional<BareSubscriber> subscriber_;
  std::optional<device::DeviceTracker> tracker_;
};

// Every latency of every run, for the summary.
std::vector<double> all_tracker_us;
std::vector<double> all_bare_us;

void BM_DeviceChangeToStatusEvent(benchmark::State& state) {
  static Rig rig;
  std::vector<double> tracker_us;
  std::vector<double> bare_us;
  for (auto _ : state) {
    const auto latencies = rig.change();
    if (!latencies) {
      state.SkipWithError("a change was not seen");
      break;
    }
    tracker_us.push_back(latencies->first);
    bare_us.push_back(latencies->second);
    state.SetIterationTime(latencies->first / 1e6);
  }
  const Summary t = summarize(tracker_us);
  const Summary b = summarize(bare_us);
  state.counters["tracker_median_us"] = t.median_us;
  state.counters["tracker_worst_us"] = t.worst_us;
  state.counters["bare_median_us"] = b.median_us;
  state.counters["bare_worst_us"] = b.worst_us;
  state.counters["median_ratio"] = b.median_us > 0 ? t.median_us / b.median_us : 0;
  all_tracker_us.insert(all_tracker_us.end(), tracker_us.begin(), tracker_us.end());
  all_bare_us.insert(all_bare_us.end(), bare_us.begin(), bare_us.end());
}
BENCHMARK(BM_DeviceChangeToStatusEvent)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (all_tracker_us.empty()) return 1;

  const Summary t = summarize(all_tracker_us);
  const Summary b = summarize(all_bare_us);
  std::printf("%zu device changes, fake adb server on loopback\n", all_tracker_us.size());
  std::printf("%-36s %12s %12s\n", "", "median", "worst");
  std::printf("%-36s %9.1f us %9.1f us\n", "change -> device-status (tracker)", t.median_us, t.worst_us);
  std::printf("%-36s %9.1f us %9.1f us\n", "change -> frame read (bare client)", b.median_us, b.worst_us);
  std::printf("tracker / bare client: median %.2f, worst %.2f\n", t.median_us / b.median_us, t.worst_us / b.worst_us);
  return 0;
}
