// Probing the 254 addresses of a loopback /24 (127.0.0.1-254; a few listen on the port, the rest refuse)
// with the sweep's default workers, side by side with a plain sequential loop of the same connects. On
// loopback a refusal is immediate, so the workers only add overhead there; the second pair adds eight
// addresses that never answer, as on a real network, where each costs a whole attempt limit.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <vector>

#include "device/subnet_sweep.hpp"
#include "device/tcp_probe.hpp"
#include "ratio_report.hpp"
#include "support/loopback_listener.hpp"

namespace {

using namespace vantrel;

constexpr std::array<std::uint8_t, 3> kListening = {20, 100, 200};
constexpr std::array<std::uint8_t, 8> kSilent = {30, 60, 90, 120, 150, 180, 210, 240};

struct Setting {
  testing::LoopbackListeners listeners = testing::listeners_on_one_port(kListening);
  testing::LoopbackListeners with_silent = testing::listeners_on_one_port(kListening, kSilent);
  // 127.0.0.0 as the local address gives all of .1 to .254.
  std::vector<device::Ipv4Address> candidates = device::sweep_candidates(device::Ipv4Address{{127, 0, 0, 0}});
};

Setting& setting() {
  static Setting shared;
  return shared;
}

void sweep(benchmark::State& state, testing::LoopbackListeners& listeners) {
  device::SweepSettings settings;
  settings.port = listeners.port;
  std::atomic<bool> cancel = false;
  for (auto _ : state) {
    auto hits = device::probe_sweep_candidates(setting().candidates, settings, cancel);
    if (!hits || hits->size() != kListening.size()) state.SkipWithError("wrong hits");
    benchmark::DoNotOptimize(hits);
    state.PauseTiming();
    testing::drain(listeners);
    state.ResumeTiming();
  }
}

void sequential_loop(benchmark::State& state, testing::LoopbackListeners& listeners) {
  const device::SweepSettings defaults;
  for (auto _ : state) {
    std::vector<device::Ipv4Address> hits;
    for (const auto& candidate : setting().candidates) {
      if (device::tcp_port_accepts(candidate, listeners.port, defaults.attempt_limit)) hits.push_back(candidate);
    }
    if (hits.size() != kListening.size()) state.SkipWithError("wrong hits");
    benchmark::DoNotOptimize(hits);
    state.PauseTiming();
    testing::drain(listeners);
    state.ResumeTiming();
  }
}

void BM_SweepDefaultWorkers(benchmark::State& state) { sweep(state, setting().listeners); }
BENCHMARK(BM_SweepDefaultWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SequentialConnectLoop(benchmark::State& state) { sequential_loop(state, setting().listeners); }
BENCHMARK(BM_SequentialConnectLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SweepWithSilentHosts(benchmark::State& state) { sweep(state, setting().with_silent); }
BENCHMARK(BM_SweepWithSilentHosts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SequentialLoopWithSilentHosts(benchmark::State& state) { sequential_loop(state, setting().with_silent); }
BENCHMARK(BM_SequentialLoopWithSilentHosts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  return vantrel::bench::run_with_ratios(argc, argv,
                                         {{"BM_SweepDefaultWorkers", "BM_SequentialConnectLoop"},
                                          {"BM_SweepWithSilentHosts", "BM_SequentialLoopWithSilentHosts"}});
}
