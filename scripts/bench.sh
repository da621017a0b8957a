#!/usr/bin/env bash
# Builds a Release tree of its own (build/bench) and runs every benchmark: those of bench/*_bench.cpp,
# each beside its anchor in the same process with the ratios printed at the end, then the start-up
# benchmark under Xvfb beside its anchor window and the command round trip through the real bridge
# beside the bridge's own version operation, and the built interface's size beside an empty Vue + Pinia
# page built with the same settings. Figures on shared machines are noise; the ratios are
# what to compare.
# Usage: scripts/bench.sh [start-up runs]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/setup.sh
build="$here/build/bench"
runs="${1:-5}"
jobs="${BENCH_JOBS:-$(nproc)}"

benches=()
for source in bench/*_bench.cpp; do
  benches+=("$(basename "$source" .cpp)")
done

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_WEBDRIVER=ON
cmake --build "$build" -j "$jobs" --target "${benches[@]}" startup_anchor vantrel fake_scrcpy

# One benchmark that fails does not keep the others from running; the script fails at the end.
failed=()
for bench in "${benches[@]}"; do
  echo "== $bench"
  "$build/bench/$bench" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true || failed+=("$bench")
done
echo "== startup"
bash bench/startup.sh "$build" "$runs" || failed+=(startup)
echo "== command round trip"
bash bench/command_roundtrip.sh "$build" || failed+=(command_roundtrip)
echo "== interface size"
node bench/ui_size.mjs || failed+=(ui_size)
echo "== devices page"
bash scripts/private_display.sh node bench/devices_ui.mjs "$build/src/app/vantrel" "$build/tests/support/fake_scrcpy" || failed+=(devices_ui)
if ((${#failed[@]})); then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
