// Options to scrcpy arguments for an object with every option set, beside a plain copy of the same
// JSON object as the anchor: the builder should cost a small multiple of copying its input once.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "options/effective_options.hpp"
#include "options/option_layers.hpp"
#include "options/option_table.hpp"
#include "options/scrcpy_args.hpp"
#include "support/option_cases.hpp"

namespace {

using namespace vantrel::options;

struct BuilderInputs {
  OptionsJson options;
  OptionRefs invalid;
  OptionRefs overrides;
};

// The "every option set" cases of the shared table, so the benchmark builds what the tests check.
BuilderInputs fully_set(const std::string& name) {
  for (const auto& test_case : vantrel::testing::option_cases("builder")) {
    if (test_case["name"] != name) continue;
    return {merge_option_layer(builtin_option_defaults(vantrel::testing::option_cases_record_path()), test_case["options"]),
            vantrel::testing::json_string_set(test_case["invalid"]),
            vantrel::testing::json_string_set(test_case["overrides"])};
  }
  std::abort();
}

void BM_OptionsToArgs(benchmark::State& state, const std::string& name) {
  const BuilderInputs inputs = fully_set(name);
  std::size_t count = 0;
  for (auto _ : state) {
    auto args = options_to_scrcpy_args(inputs.options, inputs.invalid, inputs.overrides);
    count = args.size();
    benchmark::DoNotOptimize(args);
  }
  state.counters["args"] = static_cast<double>(count);
}
BENCHMARK_CAPTURE(BM_OptionsToArgs, every_option_set, std::string("every option set"));
BENCHMARK_CAPTURE(BM_OptionsToArgs, every_option_set_with_overrides, std::string("every option set, with overrides"));

void BM_CopyOptionsJson(benchmark::State& state) {
  const BuilderInputs inputs = fully_set("every option set");
  for (auto _ : state) {
    OptionsJson copy = inputs.options;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyOptionsJson);

// For scale: the whole connect-time work, layering and validity included.
void BM_EffectiveOptionsAndArgs(benchmark::State& state) {
  const BuilderInputs inputs = fully_set("every option set");
  const OptionsJson overrides = {{"d1", {{"enabled", true}, {"values", {{"video", {{"maxFps", 30}}}}}}}};
  const OptionsJson migrations = {{"inputModeDefaults", true}};
  for (auto _ : state) {
    const auto effective = effective_device_options(inputs.options, overrides, migrations, "d1", vantrel::testing::option_cases_record_path());
    auto args = options_to_scrcpy_args(effective.options, effective.invalid_refs, effective.override_refs);
    benchmark::DoNotOptimize(args);
  }
}
BENCHMARK(BM_EffectiveOptionsAndArgs);

}  // namespace
