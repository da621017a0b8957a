#!/usr/bin/env bash
# Start-up benchmark of the real program under Xvfb: time from process start to the interface's first
# paint, and the program's own resident memory after start. Needs a build with VANTREL_WEBDRIVER=ON.
# Usage: bench/startup.sh [build dir] [runs]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build/dev}"
runs="${2:-5}"
program="$build/src/app/vantrel"
[[ -x "$program" ]] || { echo "no program at $program (build it first)" >&2; exit 1; }
exec xvfb-run -a node "$here/bench/startup.mjs" "$program" "$runs"
