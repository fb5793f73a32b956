#!/usr/bin/env bash
# Runs one fuzz target for a bounded time: run.sh TARGET CORPUS WORK SECONDS.
# The inputs of CORPUS (in the repository) are the starting inputs and are only read; what the run finds
# new goes to WORK. A crash, a leak, a sanitizer report or a time-out stops the run with a failure, and
# the input that caused it is left in WORK/crashes for a regression test.
set -euo pipefail
target=$1 corpus=$2 work=$3 seconds=$4
mkdir -p "$work/found" "$work/crashes"
# Absolute, as the targets change their working directory when they start.
corpus=$(cd "$corpus" && pwd) work=$(cd "$work" && pwd)
exec "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/crashes/" "$work/found" "$corpus"
