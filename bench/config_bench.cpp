// The configuration at 1,000 devices: parsing, loading, serialising and saving it, beside the two anchors
// a save is judged against: the durable write of the same text already made, and the same write after a
// dump of a JSON value built beforehand.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "anchor_ratio.hpp"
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

// A whole save over a file this run does not know: serialise, read the file it replaces to check that it
// loads, write, flush to disk, move over the target.
void BM_WriteConfigFile(benchmark::State& state) {
  vantrel::testing::TempDir dir;
  const auto path = dir / "config.json";
  const AppConfig config = large_config();
  for (auto _ : state) {
    if (!write_config_file(path, config)) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_WriteConfigFile)->Unit(benchmark::kMillisecond);

// A save as the program makes it: over the file this run loaded or last wrote.
void BM_WriteKnownConfigFile(benchmark::State& state) {
  vantrel::testing::TempDir dir;
  const auto path = dir / "config.json";
  const AppConfig config = large_config();
  KnownConfigFile known;
  if (!write_config_file(path, config) || !load_config(path, &known)) state.SkipWithError("cannot load the file");
  for (auto _ : state) {
    if (!write_config_file(path, config, &known)) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_WriteKnownConfigFile)->Unit(benchmark::kMillisecond);

// Writes text to a new file, flushes it to disk, moves it over the target and flushes the directory: what
// any durable save has to do at the least, in plain system calls.
bool durable_write(const std::filesystem::path& dir, std::string_view text) {
  const std::string target = (dir / "config.json").string();
  const std::string temp = (dir / "config.json.tmp").string();
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    ok = n > 0;
    done += ok ? static_cast<std::size_t>(n) : 0;
  }
  ok = ok && ::fsync(fd) == 0;
  ok = fd >= 0 && ::close(fd) == 0 && ok;
  ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ok = ok && dir_fd >= 0 && ::fsync(dir_fd) == 0;
  if (dir_fd >= 0) ::close(dir_fd);
  return ok;
}

// The strict anchor: the same text, already made, written durably.
void BM_PlainDurableWrite(benchmark::State& state) {
  vantrel::testing::TempDir dir;
  const std::string text = config_file_text(large_config());
  for (auto _ : state) {
    if (!durable_write(dir.path(), text)) state.SkipWithError("plain write failed");
  }
}
BENCHMARK(BM_PlainDurableWrite)->Unit(benchmark::kMillisecond);

// The anchor with the text's making: a JSON value built beforehand, dumped and written durably.
void BM_DumpAndDurableWrite(benchmark::State& state) {
  vantrel::testing::TempDir dir;
  const nlohmann::ordered_json value = respond_app_config(large_config());
  for (auto _ : state) {
    const std::string text = value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    if (!durable_write(dir.path(), text)) state.SkipWithError("plain write failed");
  }
}
BENCHMARK(BM_DumpAndDurableWrite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  constexpr vantrel::bench::AnchoredPair kPairs[] = {{"BM_WriteKnownConfigFile", "BM_PlainDurableWrite"},
                                                     {"BM_WriteKnownConfigFile", "BM_DumpAndDurableWrite"},
                                                     {"BM_WriteConfigFile", "BM_PlainDurableWrite"},
                                                     {"BM_WriteConfigFile", "BM_DumpAndDurableWrite"}};
  return vantrel::bench::run_with_anchor_ratios(argc, argv, kPairs);
}
