#!/usr/bin/env bash
# Start-up benchmark of the real program under Xvfb, beside its anchor (bench/startup_anchor.cpp): time
# from process start to the interface's first paint, and the resident memory of the program's own
# process and of its web process, with the ratios to the anchor's. Needs a build with
# VANTREL_WEBDRIVER=ON (scripts/bench.sh makes one).
# Usage: bench/startup.sh [build dir] [runs]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build/dev}"
runs="${2:-5}"
program="$build/src/app/vantrel"
anchor="$build/bench/startup_anchor"
for binary in "$program" "$anchor"; do
  [[ -x "$binary" ]] || { echo "no program at $binary (build it first)" >&2; exit 1; }
done
exec bash "$here/scripts/private_display.sh" node "$here/bench/startup.mjs" "$program" "$anchor" "$runs"
