#!/usr/bin/env bash
# Command round trip through the real bridge under Xvfb: an inline and a task command against the
# bridge's own version operation, median and worst of each. Needs a build with VANTREL_WEBDRIVER=ON.
# Usage: bench/command_roundtrip.sh [build dir] [samples] [burst]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build/dev}"
samples="${2:-1000}"
burst="${3:-10}"
program="$build/src/app/vantrel"
[[ -x "$program" ]] || { echo "no program at $program (build it first)" >&2; exit 1; }
exec bash "$here/scripts/private_display.sh" node "$here/bench/command_roundtrip.mjs" "$program" "$samples" "$burst"
