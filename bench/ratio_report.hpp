#pragma once

// A console report that also prints, after all runs, how each measured case compares with its anchor
// measured in the same run. A benchmark file defines main as: run_with_ratios(argc, argv, {{case, anchor}}).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      seconds_[name.substr(0, name.find('/'))] =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
  }

  void print_ratio(const std::string& measured, const std::string& anchor) const {
    const auto m = seconds_.find(measured);
    const auto a = seconds_.find(anchor);
    if (m == seconds_.end() || a == seconds_.end() || a->second <= 0) return;
    std::printf("%s / %s = %.2f (%.3f ms vs %.3f ms)\n", measured.c_str(), anchor.c_str(), m->second / a->second,
                m->second * 1e3, a->second * 1e3);
  }

 private:
  std::map<std::string, double> seconds_;
};

inline int run_with_ratios(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& pairs) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const auto& [measured, anchor] : pairs) reporter.print_ratio(measured, anchor);
  benchmark::Shutdown();
  return 0;
}

}  // namespace vantrel::bench
