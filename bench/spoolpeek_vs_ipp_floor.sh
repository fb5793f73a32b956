#!/usr/bin/env bash
# Whole-process comparison: `SpoolPeek QUEUE` against the floor of any status query, bench's ipp_floor
# (one process start, one connection, one Get-Printer-Attributes request, or two as SpoolPeek needs),
# both asking the same private
# CUPS scheduler about the same idle queue, alternating; then a process that only loads libcups against
# lpstat, the least a libcups client costs. Prints tab-separated rows for bench/run.sh:
#   row  job  size  our-median-ms  their-median-ms  ratio  goal  -  -
#
#   bench/spoolpeek_vs_ipp_floor.sh [RUNS] [BUILD_DIR]     (defaults: 300 runs, build/)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-300}
build=${2:-$root/build}
spoolpeek=$build/SpoolPeek
floor=$build/bench/ipp_floor
late=$build/bench/ipp_floor_late carrying=$build/bench/ipp_floor_carrying
for program in "$spoolpeek" "$floor" "$late" "$carrying"; do
  [ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }
done

state=$(mktemp -d "${TMPDIR:-/tmp}/spoolpeek-floor.XXXXXX")
trap 'bash "$root/tests/support/cups_scheduler.sh" stop "$state"' EXIT
bash "$root/tests/support/cups_scheduler.sh" start "$state" --demo --owner $$ >&2
CUPS_SERVER=$(cut -d= -f2 "$state/env")
export CUPS_SERVER LC_ALL=C

# Both must see the queue as ready (exit code 1) before anything is timed.
set +e
"$spoolpeek" ready >/dev/null
ours=$?
"$floor" ready
theirs=$?
"$late" ready
late_answer=$?
"$carrying" ready
carrying_answer=$?
set -e
[ $ours -eq 1 ] && [ $theirs -eq 1 ] && [ $late_answer -eq 1 ] && [ $carrying_answer -eq 1 ] ||
  { echo "the queue is not ready for all four ($ours, $theirs, $late_answer, $carrying_answer)" >&2; exit 1; }

elapsed() {
  local start=$EPOCHREALTIME end
  "$@" >/dev/null 2>&1 || true
  end=$EPOCHREALTIME
  echo $((${end/./} - ${start/./}))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# alternate JOB GOAL OURS... -- THEIRS...: runs the two commands in turn RUNS times and prints the row.
alternate() {
  local job=$1 goal=$2 ours=() theirs=() a=() b=() i
  shift 2
  while [ "$1" != -- ]; do ours+=("$1"); shift; done
  shift
  theirs=("$@")
  for ((i = 0; i < runs; i++)); do
    a+=("$(elapsed "${ours[@]}")")
    b+=("$(elapsed "${theirs[@]}")")
  done
  awk -v job="$job" -v goal="$goal" -v a="$(printf '%s\n' "${a[@]}" | median)" -v b="$(printf '%s\n' "${b[@]}" | median)" \
    'BEGIN { printf "row\t%s\tidle queue\t%.2f\t%.2f\t%.2f\t%s\t-\t-\n", job, a / 1000, b / 1000, a / b, goal }'
}

for i in 1 2 3 4 5; do
  elapsed "$spoolpeek" ready >/dev/null
  elapsed "$floor" ready >/dev/null
  elapsed "$late" ready >/dev/null
  elapsed "$carrying" ready >/dev/null
done
alternate "SpoolPeek QUEUE vs one-request IPP client" 1.1 "$spoolpeek" ready -- "$floor" ready
# SpoolPeek asks twice (is there such a printer, is it paused), each time afresh: the floor of that is a
# client making the same two requests.
alternate "SpoolPeek QUEUE vs two-request IPP client" 1.03 "$spoolpeek" ready -- "$floor" ready 2
# The library loads libcups when the first printer is asked for, never at a program's start: the floor of
# that is the same two requests from a client that loads libcups by dlopen before it asks.
alternate "SpoolPeek QUEUE vs two-request IPP client that loads libcups when it first asks" 1.03 \
  "$spoolpeek" ready -- "$late" ready 2
alternate "floor: the two-request client that loads libcups when it first asks vs the one linked with it" 1.03 \
  "$late" ready 2 -- "$floor" ready 2
# SpoolPeek calls the library through its public interface, like any other caller: the floor of that is the
# same client carrying libtavutils, loaded and relocated at its start.
alternate "SpoolPeek QUEUE vs the same client carrying libtavutils" 1.03 "$spoolpeek" ready -- "$carrying" ready 2
alternate "floor: the two-request client carrying libtavutils vs the same without it" 1.03 \
  "$carrying" ready 2 -- "$late" ready 2

# What any libcups program costs before it asks anything: ipp_floor without its argument loads libcups and
# its libraries, prints its usage and ends. Against lpstat, this bounds what a libcups client can reach.
if lpstat=$(command -v lpstat); then
  alternate "floor: a process that only loads libcups vs lpstat -p QUEUE" 0.9 "$floor" -- "$lpstat" -p ready
fi
