// From connect_device being called to the scrcpy child running, against spawning the same fake scrcpy
// directly; and from disconnect_device to the device showing "idle", against stopping that directly
// spawned child. "Running" is the moment the fake has written its run record, on both sides.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "anchor_ratio.hpp"
#include "config/logger.hpp"
#include "device/status_cache.hpp"
#include "platform/process.hpp"
#include "runtime/scrcpy_tool.hpp"
#include "session/session_commands.hpp"
#include "session/session_stop.hpp"
#include "support/session_start_rig.hpp"

namespace {

using namespace vantrel;

// Logs go to a temporary directory. The rig knows one device, dev-a, with serial A1, which is
// marked online and listed in the device query's answer.
struct Setting {
  testing::TempDir logs;
  testing::SessionStartRig rig;

  Setting() {
    config::init_logger(logs.path(), std::nullopt);
    rig.set_devices({config::Device{"dev-a", "Phone", "usb", "A1", "", 0, std::nullopt}});
    rig.set_online({"A1"});
    rig.answer_devices({"A1\tdevice\n"});
  }
};

// A function-local static, so the setting is built when the first benchmark runs, outside any
// timed loop, and is shared by all of them until the program exits.
Setting& setting() {
  static Setting shared;
  return shared;
}

// A missing or unreadable record counts as size 0, so waiting also works before the fake has
// written its first run.
std::uintmax_t record_size(const std::filesystem::path& file) {
  std::error_code ignored;
  const auto size = std::filesystem::file_size(file, ignored);
  return ignored ? 0 : size;
}

// Waits until the record file grew past the given size: the child has started and written its run.
bool wait_for_record_past(const std::filesystem::path& file, std::uintmax_t size) {
  // Polls every 100 µs on both sides, so both are timed with the same resolution. Gives up and
  // returns false after 10 s.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (record_size(file) <= size) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

void BM_ConnectDeviceToScrcpyRunning(benchmark::State& state) {
  auto& rig = setting().rig;
  // Timed: the connect call and the wait for a new run record. The disconnect runs with timing
  // paused, so the next iteration starts from an idle device.
  for (auto _ : state) {
    const auto before = record_size(rig.scrcpy_runs());
    auto result = session::connect_device(rig.context(), {"dev-a", {"--no-audio"}});
    // A failed connect, or a fake that never writes its record, ends the benchmark with an error
    // instead of timing a partial start. break leaves the loop at once.
    if (!result || !wait_for_record_past(rig.scrcpy_runs(), before)) {
      state.SkipWithError("the session did not start");
      break;
    }
    state.PauseTiming();
    (void)session::disconnect_device(rig.sessions, rig.statuses, "dev-a");
    state.ResumeTiming();
  }
}
// Measures wall time, because the work happens in other processes whose CPU time this thread's
// clock would not count.
BENCHMARK(BM_ConnectDeviceToScrcpyRunning)->Unit(benchmark::kMillisecond)->UseRealTime();

// Builds the spawn options the way the runtime does, with serial A1 and the flag the connect
// benchmark passes. The rig's environment then replaces the one these options came with.
platform::SpawnOptions direct_options() {
  auto& rig = setting().rig;
  auto options = runtime::scrcpy_spawn_options(rig.runtime_dir(), {"-s", "A1", "--no-audio"},
                                               rig.location().env.get("PATH"));
  options.environment = rig.location().env;
  return options;
}

void BM_SpawnFakeScrcpyDirectly(benchmark::State& state) {
  auto& rig = setting().rig;
  const auto options = direct_options();
  // Timed: the spawn and the wait for the record. The tree kill and the wait under paused timing
  // only clear the way for the next iteration.
  for (auto _ : state) {
    const auto before = record_size(rig.scrcpy_runs());
    auto child = platform::Child::spawn(options);
    if (!child || !wait_for_record_past(rig.scrcpy_runs(), before)) {
      state.SkipWithError("the fake did not start");
      break;
    }
    state.PauseTiming();
    (void)child->kill_tree();
    (void)child->wait_for(std::chrono::seconds(5));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SpawnFakeScrcpyDirectly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DisconnectDeviceToIdle(benchmark::State& state) {
  auto& rig = setting().rig;
  for (auto _ : state) {
    // Setup runs with timing paused: it starts a session with no extra arguments and waits until
    // the fake has written its run.
    state.PauseTiming();
    const auto before = record_size(rig.scrcpy_runs());
    if (!session::connect_device(rig.context(), {"dev-a", {}}) || !wait_for_record_past(rig.scrcpy_runs(), before)) {
      state.SkipWithError("the session did not start");
      break;
    }
    state.ResumeTiming();
    // Timed: the disconnect and the status lookup. Any status other than Idle right afterwards
    // counts as an error.
    auto stopped = session::disconnect_device(rig.sessions, rig.statuses, "dev-a");
    if (!stopped || device::lookup_device_status(rig.statuses, "dev-a") != device::DeviceStatus::Idle) {
      state.SkipWithError("the device did not show idle");
      break;
    }
  }
}
BENCHMARK(BM_DisconnectDeviceToIdle)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StopFakeScrcpyDirectly(benchmark::State& state) {
  auto& rig = setting().rig;
  const auto options = direct_options();
  for (auto _ : state) {
    state.PauseTiming();
    const auto before = record_size(rig.scrcpy_runs());
    auto child = platform::Child::spawn(options);
    if (!child || !wait_for_record_past(rig.scrcpy_runs(), before)) {
      state.SkipWithError("the fake did not start");
      break;
    }
    // Timed: asking the child to stop and waiting up to 5 s for it to end, the direct counterpart
    // of the disconnect.
    state.ResumeTiming();
    (void)child->request_stop();
    (void)child->wait_for(std::chrono::seconds(5));
  }
}
BENCHMARK(BM_StopFakeScrcpyDirectly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Each pair names a measured case first and, second, the anchor it is compared with from the
  // same run.
  constexpr vantrel::bench::AnchoredPair kPairs[] = {
      {"BM_ConnectDeviceToScrcpyRunning", "BM_SpawnFakeScrcpyDirectly"},
      {"BM_DisconnectDeviceToIdle", "BM_StopFakeScrcpyDirectly"},
  };
  return vantrel::bench::run_with_anchor_ratios(argc, argv, kPairs);
}
