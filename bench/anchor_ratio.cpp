/*
 * Runs the registered benchmarks through a console reporter that also records each benchmark's
 * real time per iteration in seconds, then prints the ratio of each measured/anchor pair from
 * those records. The reporter keeps one time per function name and lets a median aggregate replace
 * any single-run time for that name. run_with_anchor_ratios reads the recorded times only after
 * every benchmark has finished.
 */
#include "anchor_ratio.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vantrel::bench {

namespace {

// The console output as usual, plus each benchmark's time per iteration in seconds.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  RecordingReporter() : benchmark::ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& run : reports) {
      if (run.error_occurred) continue;
      // Of the aggregates, only the median is kept. Mean, stddev and other aggregates are dropped,
      // as are errored runs.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      const std::string& name = run.run_name.function_name;
      // A median, once there, stands for its benchmark; single runs only stand in until it comes.
      if (!median && medians_.contains(name)) continue;
      if (median) medians_.insert(name);
      // Adjusted real time is in the run's own unit, and dividing by that unit's multiplier gives
      // seconds. For example, 250 in microseconds / 1e6 = 0.00025 s.
      seconds_[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    benchmark::ConsoleReporter::ReportRuns(reports);
  }

  // Null when no usable run of that name was recorded, for example when it was filtered out or
  // every run errored.
  const double* seconds_of(std::string_view name) const {
    const auto found = seconds_.find(std::string(name));
    return found == seconds_.end() ? nullptr : &found->second;
  }

 private:
  std::map<std::string, double> seconds_;
  std::set<std::string> medians_;
};

}  // namespace

int run_with_anchor_ratios(int argc, char** argv, std::span<const AnchoredPair> pairs) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  for (const AnchoredPair& pair : pairs) {
    const double* measured = reporter.seconds_of(pair.measured);
    const double* anchor = reporter.seconds_of(pair.anchor);
    // A pair with a missing side or a non-positive anchor time is skipped without output, which
    // also avoids dividing by zero.
    if (measured == nullptr || anchor == nullptr || *anchor <= 0) continue;
    // The names are string_views, not null-terminated, so each is printed with an explicit length.
    std::printf("ratio %.*s / %.*s: %.3g (%.3g ms against %.3g ms)\n", static_cast<int>(pair.measured.size()),
                pair.measured.data(), static_cast<int>(pair.anchor.size()), pair.anchor.data(), *measured / *anchor,
                *measured * 1e3, *anchor * 1e3);
  }
  return 0;
}

}  // namespace vantrel::bench
