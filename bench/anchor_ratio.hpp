#pragma once

#include <span>
#include <string_view>

namespace vantrel::bench {

// A benchmark and the anchor it is judged against, both run in the same process.
struct AnchoredPair {
  std::string_view measured;
  std::string_view anchor;
};

// Runs the registered benchmarks as the command line asks (Google Benchmark's flags), then prints for
// each pair the ratio of the measured benchmark's real time to its anchor's: the medians when
// repetitions were asked for, otherwise the single runs. Gives the exit code for main.
int run_with_anchor_ratios(int argc, char** argv, std::span<const AnchoredPair> pairs);

}  // namespace vantrel::bench
