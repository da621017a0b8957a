#!/usr/bin/env bash
# After a failed ctest run: the lines of each failed test's output that say what failed, printed last so
# that a log read from its end shows them. Usage: failed_tails.sh <build dir>
set -uo pipefail
temporary="$1/Testing/Temporary"
[[ -f "$temporary/LastTestsFailed.log" && -f "$temporary/LastTest.log" ]] || exit 0
while IFS= read -r entry; do
  name="${entry#*:}"
  echo "== ${name}: what its output says failed"
  awk -v name="$name" '
    $0 ~ ("^[0-9]+/[0-9]+ Test: " name "$") { inside = 1; next }
    inside && /^<end of output>$/ { exit }
    inside && /not ok|[Ee]rror|timed out|Failure|FAILED|Expected|Which is|Value of/ { print }
  ' "$temporary/LastTest.log" | tail -n 12
done < "$temporary/LastTestsFailed.log"
