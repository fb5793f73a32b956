#!/usr/bin/env bash
# Whole-process comparison: `SpoolPeek QUEUE` against `lpstat -p QUEUE`, each asking the same private
# CUPS scheduler about the same idle queue. The two commands alternate, so a change in the machine's
# load affects both alike. Prints the median wall time of each and the ratio SpoolPeek / lpstat; the
# goal is a ratio of at most 0.95, although SpoolPeek queries the printer twice.
#
#   bench/spoolpeek_vs_lpstat.sh [RUNS] [BUILD_DIR]     (defaults: 300 runs, build/)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-300}
build=${2:-$root/build}
spoolpeek=$build/SpoolPeek
[ -x "$spoolpeek" ] || { echo "no $spoolpeek: build first (./run.sh or cmake --build build)" >&2; exit 1; }
lpstat=$(command -v lpstat) || { echo "lpstat is missing: install the Debian package cups-client" >&2; exit 1; }

state=$(mktemp -d "${TMPDIR:-/tmp}/spoolpeek-bench.XXXXXX")
trap 'bash "$root/tests/support/cups_scheduler.sh" stop "$state"' EXIT
bash "$root/tests/support/cups_scheduler.sh" start "$state" --demo --owner $$
export CUPS_SERVER=$(cat "$state/env" | cut -d= -f2)
export LC_ALL=C

# Both must give the answer for a ready queue before anything is timed.
set +e
"$spoolpeek" ready >/dev/null
[ $? -eq 1 ] || { echo "SpoolPeek does not see the queue as ready" >&2; exit 1; }
set -e
"$lpstat" -p ready | grep -q "idle" || { echo "lpstat does not see the queue" >&2; exit 1; }

# Microseconds of one run of "$@", from bash's own clock (no process of its own to start).
elapsed() {
  local start=$EPOCHREALTIME end
  "$@" >/dev/null 2>&1 || true
  end=$EPOCHREALTIME
  echo $(((${end/./} - ${start/./})))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for i in 1 2 3 4 5; do # warm the caches of both
  elapsed "$spoolpeek" ready >/dev/null
  elapsed "$lpstat" -p ready >/dev/null
done
ours=() theirs=()
for ((i = 0; i < runs; i++)); do
  ours+=("$(elapsed "$spoolpeek" ready)")
  theirs+=("$(elapsed "$lpstat" -p ready)")
done
a=$(printf '%s\n' "${ours[@]}" | median)
b=$(printf '%s\n' "${theirs[@]}" | median)
awk -v a="$a" -v b="$b" -v n="$runs" 'BEGIN {
  printf "runs each:                %d (alternating)\n", n
  printf "SpoolPeek ready, median:  %.3f ms\n", a / 1000
  printf "lpstat -p ready, median:  %.3f ms\n", b / 1000
  printf "ratio SpoolPeek/lpstat:   %.3f (goal: at most 0.95)\n", a / b
}'
