#!/usr/bin/env bash
# Builds everything and runs every test (core, shell under Xvfb, interface), then the core's tests
# again under the address and undefined-behaviour sanitizers. Used by CI. Each step's time is printed,
# so a slow run shows where the time went.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
jobs="$(nproc)"

step() {
  local started=$SECONDS
  "$@"
  echo "== $* took $((SECONDS - started)) s (${SECONDS} s in all, ${jobs} cores)"
}

# A failed run ends with what each failed test's output says failed, so the log's last lines name it.
run_tests() {
  ctest --preset "$1" -j "$jobs" || { bash scripts/failed_tails.sh "build/$1"; return 1; }
}

step bash scripts/setup.sh

step cmake --preset ci
step cmake --build --preset ci -j "$jobs"
step run_tests ci

step cmake --preset sanitize
step cmake --build --preset sanitize -j "$jobs"
step run_tests sanitize
