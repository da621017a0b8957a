#!/usr/bin/env bash
# Starts the program that WebKitWebDriver drives and, once it ends, writes its exit status (128 + the
# signal for a killed one) to the file named first: the driver says nothing of a program that ended
# before its session began, and would wait for it forever. The program is killed when this script is,
# as the driver ends a session by killing what it started.
# Usage: report_exit.sh <status file> <program> [args...]
set -u
status_file=$1
shift
# A script's background command would ignore SIGINT and SIGQUIT; the program gets them as usual.
env --default-signal=INT,QUIT setpriv --pdeathsig KILL -- "$@" &
program=$!
# This script's id and the program's, beside the status file, while the program is surely this script's
# child and this script the driver's: no later process with either id is taken for them.
echo "$$ $program" >"$status_file.ids.part" && mv "$status_file.ids.part" "$status_file.ids"
wait "$program"
status=$?
echo "$status" >"$status_file.part" && mv "$status_file.part" "$status_file"
exit "$status"
