#!/usr/bin/env bash
# Runs every benchmark and prints one table (Markdown) with the medians, their ratio and the goal of
# each row, followed by the machine it ran on.
#   - in-process costs (Google Benchmark, bench/functions_bench.cpp, medians of 5 repetitions taken in a
#     random order, so that a shared machine's load falls on every row alike): opening by
#     a Windows name against open(2) of the host path; the other functions against their own cost at a
#     tenth of the size, which shows how they grow (10x the work should cost about 10x, not 100x); the
#     profile calls against their floors in plain C (bench/profile_floor.c);
#   - SpoolPeek against lpstat and against the one- and two-request IPP clients, on a private scheduler;
#   - the file functions against cat, cp and find (bench/files_vs_tools.sh), and the tree lister against
#     find (bench/dirtree_vs_find.sh).
#
#   bench/run.sh [--quick]     (--quick: fewer runs of the whole-process rows, for a first look)
set -euo pipefail
source "$(dirname "$0")/../scripts/setup.sh"
spoolpeek_install "${spoolpeek_packages[@]}"
build=$spoolpeek_root/build
spoolpeek_build plain >&2
bench=$spoolpeek_root/bench

ipp_runs=300 file_runs=11 dirtree_runs=5
if [ "${1:-}" = --quick ]; then ipp_runs=50 file_runs=3 dirtree_runs=1; fi

rows=$(mktemp)
trap 'rm -f "$rows"' EXIT

# ---- in-process: medians of the Google Benchmark repetitions, in ns
echo "run.sh: in-process benchmarks" >&2
"$build/bench/tavutils_bench" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null | awk -F, '
  # A row of ours against theirs: both medians (in ns) printed in microseconds with `digits` decimals,
  # and their ratio.
  function vs(what, size, ours, theirs, goal, digits) {
    printf "row\t%s\t%s\t%." digits "f us\t%." digits "f us\t%.2f\t%s\t-\t-\n",
      what, size, ours * us, theirs * us, ours / theirs, goal
  }
  $1 ~ /_median"$/ { name = $1; gsub(/"/, "", name); sub(/_median$/, "", name); t[name] = $3 }
  END {
    us = 1e-3  # to microseconds
    vs("CreateFileA + CloseHandle by exact Windows name vs open(2) + close(2) of the host path", "1 file",
       t["BM_OpenWindowsName"], t["BM_OpenHostPath"], "1.3", 2)
    vs("CreateFileA + CloseHandle by exact Windows name vs its floor: open(2) through the drive link, fstat, the share record (two range locks), close", "1 file",
       t["BM_OpenWindowsName"], t["BM_OpenThroughDriveLinkWithShareRecord"], "1.1", 2)
    vs("floor: open(2) through the drive link, fstat, the share record, close vs open(2) + close(2) of the host path", "1 file",
       t["BM_OpenThroughDriveLinkWithShareRecord"], t["BM_OpenHostPath"], "1.3", 2)
    n = split("BM_ChangeExtension/24/240 BM_ClearExtension/24/240 BM_CutFileName/24/240 BM_ClearFileName/24/240 " \
              "BM_ResolveExactName/100/1000 BM_ResolveCaseDifferingName/100/1000 BM_ProfileReadLastKey/100/1000 " \
              "BM_ProfileWriteLastKey/100/1000 BM_PrinterStatus/100/1000", list, " ")
    for (i = 1; i <= n; i++) {
      split(list[i], p, "/")
      vs(substr(p[1], 4) " at " p[3] " against itself at " p[2] " (growth)", p[3],
         t[p[1] "/" p[3]], t[p[1] "/" p[2]], "10 (linear)", 3)
    }
    n = split("BM_LibraryProfileReadInPlace BM_LibraryProfileWriteInPlace", flat, " ")
    for (i = 1; i <= n; i++)
      vs(substr(flat[i], 4) ", 1000 keys, 10003 files in the Windows directory against 3 (flat)", "10003 files",
         t[flat[i] "/10003"], t[flat[i] "/3"], "1.1 (flat)", 3)
    vs("GetUserProfile, last key, 1000 keys in the Windows directory, vs its floor: the same file read whole and the key found, in plain C", "1000 keys",
       t["BM_LibraryProfileReadInPlace/3"], t["BM_ProfileFloorRead"], "1.3", 3)
    vs("WriteUserProfile, last key, 1000 keys in the Windows directory, vs its floor: the same bytes through a temporary beside it, fsync, rename, fsync of the folder, in plain C", "1000 keys",
       t["BM_LibraryProfileWriteInPlace/3"], t["BM_ProfileFloorWrite"], "1.1", 3)
    vs("GetUserProfile, last key, 1000 keys in the Windows directory, vs its floor with the steps every call takes: the lock of the bare name, the look for the record of a working copy, the share record, in plain C", "1000 keys",
       t["BM_LibraryProfileReadInPlace/3"], t["BM_ProfileFloorCheckedRead"], "1.3", 3)
    vs("WriteUserProfile, last key, 1000 keys in the Windows directory, vs its floor with the steps every call takes: the lock of the bare name, the record look, the lock of its writers, the share record, the lock of the temporary, in plain C", "1000 keys",
       t["BM_LibraryProfileWriteInPlace/3"], t["BM_ProfileFloorCheckedWrite"], "1.1", 3)
    vs("floor: the profile read with the steps every call takes vs the plain read", "1000 keys",
       t["BM_ProfileFloorCheckedRead"], t["BM_ProfileFloorRead"], "1.3", 3)
    vs("floor: the profile write with the steps every call takes vs the plain durable replace", "1000 keys",
       t["BM_ProfileFloorCheckedWrite"], t["BM_ProfileFloorWrite"], "1.1", 3)
    printf "row\tfloor: the profile read in plain C (open, fstat, read, close, the key found), on its own\t1000 keys\t%.3f us\t-\t-\t-\t-\t-\n",
      t["BM_ProfileFloorRead"] * us
    printf "row\tfloor: the durable replace in plain C (read, temporary, write, fsync, rename, fsync of the folder), on its own\t1000 keys\t%.3f us\t-\t-\t-\t-\t-\n",
      t["BM_ProfileFloorWrite"] * us
  }' >>"$rows"

# ---- SpoolPeek on a private scheduler
echo "run.sh: SpoolPeek against lpstat ($ipp_runs runs each)" >&2
bash "$bench/spoolpeek_vs_lpstat.sh" "$ipp_runs" "$build" 2>/dev/null | awk '
  /^SpoolPeek ready, median:/ { a = $4 } /^lpstat -p ready, median:/ { b = $5 }
  END { printf "row\tSpoolPeek QUEUE vs lpstat -p QUEUE\tidle queue\t%.2f\t%.2f\t%.2f\t0.95\t-\t-\n", a, b, a / b }' >>"$rows"
echo "run.sh: SpoolPeek against the one- and two-request IPP clients ($ipp_runs runs each)" >&2
bash "$bench/spoolpeek_vs_ipp_floor.sh" "$ipp_runs" "$build" >>"$rows"

# ---- the file functions
echo "run.sh: file functions against cat, cp and find ($file_runs runs per row)" >&2
bash "$bench/files_vs_tools.sh" "$build" "$file_runs" >>"$rows"

# ---- the tree lister (bench/dirtree_vs_find.sh: seconds)
echo "run.sh: GetDirTree against find and its floor ($dirtree_runs runs per tree)" >&2
bash "$bench/dirtree_vs_find.sh" "$build" "$dirtree_runs" 2>/dev/null | awk '
  $3 ~ /^[0-9]+$/ {
    # tree root folders files ours find floor described ours_rss find_rss floor_rss described_rss
    # ours_calls floor_calls described_calls
    size = sprintf("%s folders (%s), %s files", $3, $1, $4)
    printf "row\tGetDirTree, root %s, vs find -type d + find -name -type f\t%s\t%.1f\t%.1f\t%.2f\t1.3\t%s\t%s\n",
      $2, size, $5 * 1000, $6 * 1000, $5 / $6, $9, $10
    printf "row\tGetDirTree, root %s, vs its floor: the two searches per folder in plain C, each entry described\t%s\t%.1f\t%.1f\t%.2f\t1.2\t%s\t%s\n",
      $2, size, $5 * 1000, $8 * 1000, $5 / $8, $9, $12
    if ($13 != "-")
      printf "row\tGetDirTree, root %s, system calls per folder vs the floor that describes every entry (the bare one: %.1f)\t%s\t%.1f calls\t%.1f calls\t%.2f\t1.2\t-\t-\n",
        $2, $14 / $3, size, $13 / $3, $15 / $3, $13 / $15
    if ($2 == "E:\\") {
      printf "row\tfloor: the two searches per folder in plain C, each entry described, vs find\t%s\t%.1f\t%.1f\t%.2f\t1.3\t%s\t%s\n",
        size, $8 * 1000, $6 * 1000, $8 / $6, $12, $10
      printf "row\tfloor: the two bare searches per folder in plain C vs find\t%s\t%.1f\t%.1f\t%.2f\t1.3\t%s\t%s\n",
        size, $7 * 1000, $6 * 1000, $7 / $6, $11, $10
    }
  }' >>"$rows"

# ---- the table
echo "| Comparison (ours vs theirs) | Size | Ours, median | Theirs, median | Ratio | Goal | Met | Peak RSS ours / theirs (kB) |"
echo "|---|---|---:|---:|---:|---:|---|---|"
awk -F'\t' '$1 == "row" {
  # A row whose ratio is "-" stands alone: the figure of a floor by itself, with nothing beside it.
  goal = $7 + 0
  met = ($6 == "-") ? "-" : ($6 + 0 <= goal) ? "yes" : "**no**"
  ratio = ($6 == "-") ? "-" : sprintf("%.2f", $6)
  rss = ($8 == "-") ? "" : $8 " / " $9
  unit = ($4 ~ /^[0-9.]+$/) ? " ms" : ""
  printf "| %s | %s | %s%s | %s%s | %s | %s | %s | %s |\n", $2, $3, $4, unit, $5, ($5 == "-") ? "" : unit, ratio, $7, met, rss
}' "$rows"
echo
cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
mem=$(awk '/^MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)
fs=$(df -T "$build" | awk 'NR == 2 { print $2 }')
echo "Machine: $cpu, $(nproc) CPUs, $mem RAM, Linux $(uname -r), $fs file system; $(date -u +%Y-%m-%d) UTC."
