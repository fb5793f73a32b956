#!/usr/bin/env bash
# A longer run of the test that kills a process at random moments of its profile calls through the
# working copy: every later call for that name must work, the caller's file must stay whole, and nothing
# of the killed calls may stay behind. ./test.sh runs a few dozen rounds; this runs ROUNDS (default 1000).
#   bench/kill_soak.sh [ROUNDS]
set -euo pipefail
source "$(dirname "$0")/../scripts/setup.sh"
build=$spoolpeek_root/build
spoolpeek_build plain >&2
rounds=${1:-1000}
TAVTEST_KILL_ROUNDS=$rounds "$build/tests/unit_concurrent_files_test" \
  --gtest_filter='Concurrent.ACallKilledAtAnyMomentLocksNothingOut'
echo "kill_soak.sh: $rounds rounds survived"
