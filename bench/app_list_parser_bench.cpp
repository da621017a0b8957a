// Parsing a listing of 5,000 apps, side by side with only splitting the same text into lines.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "ratio_report.hpp"
#include "session/app_list_parser.hpp"

namespace {

// A third of the names wrap onto a second line; the others are CJK labels in the fixed columns.
const std::string& listing() {
  static const std::string text = [] {
    std::string out = "[server] INFO: List of apps:\n";
    for (int i = 0; i < 5000; ++i) {
      if (i % 3 == 0) {
        out += fmt::format(" - An app whose label is much longer than its column {}\n    com.example.app{}\n", i, i);
      } else {
        const std::string name = fmt::format("应用{}", i);
        const std::size_t units = 2 + std::to_string(i).size();
        out += fmt::format("{}{}{} com.example.app{}\n", i % 2 == 0 ? " * " : " - ", name,
                           std::string(30 - units, ' '), i);
      }
    }
    return out;
  }();
  return text;
}

void BM_ParseAppList(benchmark::State& state) {
  for (auto _ : state) {
    auto entries = vantrel::session::parse_app_list(listing());
    if (entries.size() != 5000) state.SkipWithError("wrong number of entries");
    benchmark::DoNotOptimize(entries);
  }
}
BENCHMARK(BM_ParseAppList)->Unit(benchmark::kMicrosecond);

void BM_SplitLinesAnchor(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::string_view> lines;
    std::string_view rest = listing();
    for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
      lines.push_back(rest.substr(0, end));
    }
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(BM_SplitLinesAnchor)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return vantrel::bench::run_with_ratios(argc, argv, {{"BM_ParseAppList", "BM_SplitLinesAnchor"}});
}
