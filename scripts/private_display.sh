#!/usr/bin/env bash
# Runs a command on a private X display (Xvfb through xvfb-run, on a free display number, with a
# cookie of its own) that lives until the command ends. The server must not reset when its last client
# leaves: a program that connects while it resets is refused, and the tests start one program right
# after another ended.
# Usage: scripts/private_display.sh <command> [args...]
set -euo pipefail
exec xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24 -noreset" "$@"
