// One "host:devices" round trip through the client versus running "adb devices", both against the
// same real adb server on loopback with one connected device.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "anchor_ratio.hpp"
#include "device/adb_client.hpp"
#include "support/real_adb_server.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace vantrel;

// Shared fixture holding a temp directory, a real adb server whose home is inside it, and a fake
// device. The server's initialiser uses dir, so dir must stay declared first.
struct Setting {
  testing::TempDir dir;
  testing::RealAdbServer server{dir / "home"};
  testing::FakeAdbDevice device;

  Setting() {
    // Without a connected device there is nothing to measure, so a failed adb call aborts the
    // process.
    if (!server.adb({"connect", device.serial()})) std::abort();
    // Polls host:devices every 50 ms for up to 15 s until the serial is listed online. A failed
    // query counts as not yet, and the deadline passing aborts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      const auto lists = device::query_host_devices(access());
      if (lists && lists->online.contains(device.serial())) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::abort();
  }

  // The client reaches this server only through the server's environment variables.
  device::AdbServerAccess access() const {
    device::AdbServerAccess access;
    access.env = server.env();
    return access;
  }
};

Setting& setting() {
  // Built on first use, in the setup part of whichever benchmark runs first, so the connect and
  // wait stay outside the timed loops.
  static Setting shared;
  return shared;
}

void BM_HostDevicesThroughClient(benchmark::State& state) {
  const device::AdbServerAccess access = setting().access();
  for (auto _ : state) {
    auto lists = device::query_host_devices(access);
    // Exactly one online device is expected; any other count marks the benchmark as failed.
    if (!lists || lists->online.size() != 1) state.SkipWithError("host:devices failed");
    benchmark::DoNotOptimize(lists);
  }
}
BENCHMARK(BM_HostDevicesThroughClient)->Unit(benchmark::kMicrosecond);

void BM_AdbDevicesCommandLine(benchmark::State& state) {
  const testing::RealAdbServer& server = setting().server;
  for (auto _ : state) {
    auto output = server.adb({"devices"});
    if (!output) state.SkipWithError("adb devices failed");
    // The command's text is parsed too, so both sides end with a device list. Failure parses an
    // empty string.
    auto lists = device::parse_device_list(output.value_or(""));
    benchmark::DoNotOptimize(lists);
  }
}
BENCHMARK(BM_AdbDevicesCommandLine)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The command line is the anchor, so the run ends with the client's time divided by it.
  constexpr vantrel::bench::AnchoredPair kPairs[] = {{"BM_HostDevicesThroughClient", "BM_AdbDevicesCommandLine"}};
  return vantrel::bench::run_with_anchor_ratios(argc, argv, kPairs);
}
