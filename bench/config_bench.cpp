#include <benchmark/benchmark.h>

#include <string>

#include "config/config_file.hpp"
#include "config/config_json.hpp"
#include "config/config_reader.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace vantrel::config;

// 1,000 devices, each with an override entry shaped like the interface's option groups.
AppConfig large_config() {
  AppConfig config = default_config();
  config.defaults = nlohmann::json::parse(
      R"({"video":{"maxSize":1920,"maxFps":60,"codec":"h264"},"audio":{"noAudio":false},"window":{"borderless":false}})");
  for (int i = 0; i < 1000; ++i) {
    const std::string id = "dev-1700000000000-" + std::to_string(i);
    const bool is_wifi = i % 2 == 0;
    config.devices.push_back(Device{id, "设备 " + std::to_string(i), is_wifi ? "wifi" : "usb",
                                    is_wifi ? "" : "SERIAL" + std::to_string(i),
                                    is_wifi ? "192.168." + std::to_string(i / 256) + "." + std::to_string(i % 256) : "",
                                    static_cast<std::uint16_t>(is_wifi ? 5555 : 0), 1700000000000ull + i});
    config.deviceList.manualOrder.push_back(id);
    config.overrides[id] = OverrideEntry{
        i % 3 == 0, nlohmann::json{{"video", {{"maxFps", 30 + i % 30}, {"bitRate", "8M"}}}, {"audio", {{"noAudio", true}}}}};
  }
  return config;
}

void BM_ParseConfigText(benchmark::State& state) {
  const std::string text = config_file_text(large_config());
  for (auto _ : state) benchmark::DoNotOptimize(parse_config_text(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseConfigText)->Unit(benchmark::kMillisecond);

void BM_LoadConfig(benchmark::State& state) {
  vantrel::testing::TempDir dir;
  const auto path = dir / "config.json";
  if (!write_config_file(path, large_config())) state.SkipWithError("cannot write the file");
  for (auto _ : state) benchmark::DoNotOptimize(load_config(path));
}
BENCHMARK(BM_LoadConfig)->Unit(benchmark::kMillisecond);

void BM_SerializeConfig(benchmark::State& state) {
  const AppConfig config = large_config();
  for (auto _ : state) benchmark::DoNotOptimize(config_file_text(config));
}
BENCHMARK(BM_SerializeConfig)->Unit(benchmark::kMillisecond);

// A whole save: serialise, check the file it replaces, write, flush to disk, move over the target.
void BM_WriteConfigFile(benchmark::State& state) {
  vantrel::testing::TempDir dir;
  const auto path = dir / "config.json";
  const AppConfig config = large_config();
  for (auto _ : state) {
    if (!write_config_file(path, config)) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_WriteConfigFile)->Unit(benchmark::kMillisecond);

void BM_CloneConfig(benchmark::State& state) {
  const AppConfig config = large_config();
  for (auto _ : state) benchmark::DoNotOptimize(clone_config(config));
}
BENCHMARK(BM_CloneConfig)->Unit(benchmark::kMillisecond);

}  // namespace
