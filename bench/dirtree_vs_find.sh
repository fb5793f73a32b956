#!/usr/bin/env bash
# GetDirTree against find over a generated tree: the median wall time of each side over ROUNDS alternating
# runs, their ratio (ours / theirs), and the peak resident size of each, for two tree sizes so that growth
# shows. Both sides write their lists to files: ours dirs.inf and files.inf, find's two output files.
# Usage: bench/dirtree_vs_find.sh [BUILD_DIR] [ROUNDS]   (the library must be built in BUILD_DIR)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
rounds=${2:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/dirtree-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

walker="$work/dirtree_walk"
c++ -O2 -std=c++17 -I "$here/../lib/include" "$here/dirtree_walk.cpp" -L "$build" -ltavutils \
  -Wl,-rpath,"$build" -o "$walker"

# A tree of about FOLDERS folders in three levels (20 x 20 x rest), five files in each folder of the last
# two levels, half of them *.txt.
make_tree() {
  local top=$1 leaves=$2
  python3 - "$top" "$leaves" <<'PY'
import os, sys
top, leaves = sys.argv[1], int(sys.argv[2])
names = ["a.txt", "b.log", "c.txt", "d.log", "e.dat"]
for i in range(20):
    for j in range(20):
        mid = os.path.join(top, "level %02d" % i, "dir%02d" % j)
        for k in range(leaves):
            leaf = os.path.join(mid, "leaf%03d" % k)
            os.makedirs(leaf)
            for n in names:
                open(os.path.join(leaf, n), "w").close()
        for n in names:
            open(os.path.join(mid, n), "w").close()
PY
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# Runs a command, prints "seconds maxrss_kb": the wall time from bash's own clock, to the microsecond
# (time's own figure has 10 ms steps, too coarse for the smaller tree), the peak size from time.
measure() {
  local start=$EPOCHREALTIME end
  /usr/bin/time -f "%M" -o "$work/time" "$@" >/dev/null 2>&1
  end=$EPOCHREALTIME
  awk -v us=$((${end/./} - ${start/./})) -v kb="$(cat "$work/time")" 'BEGIN { printf "%.6f %s\n", us / 1e6, kb }'
}

export TAVUTILS_PREFIX="$work/prefix"
mkdir -p "$TAVUTILS_PREFIX/dosdevices" "$work/d/lists"
ln -s "$work/d" "$TAVUTILS_PREFIX/dosdevices/d:"

printf '%-8s %-8s %-10s %-10s %-7s %-12s %-12s\n' folders files ours_s find_s ratio ours_rss_kb find_rss_kb
for leaves in 4 49; do
  rm -rf "$work/d/tree"
  make_tree "$work/d/tree" "$leaves"
  folders=$(find "$work/d/tree" -type d | wc -l)
  files=$(find "$work/d/tree" -type f | wc -l)
  : >"$work/ours"; : >"$work/theirs"; : >"$work/ours_rss"; : >"$work/theirs_rss"
  for _ in $(seq "$rounds"); do
    read -r t m < <(measure "$walker" 'D:\tree' 'D:\lists' '*.txt')
    echo "$t" >>"$work/ours"; echo "$m" >>"$work/ours_rss"
    read -r t m < <(measure sh -c "find '$work/d/tree' -type d >'$work/find_dirs' &&
                                   find '$work/d/tree' -name '*.txt' -type f >'$work/find_files'")
    echo "$t" >>"$work/theirs"; echo "$m" >>"$work/theirs_rss"
  done
  # Both sides found the same folders and files.
  [ "$(wc -l <"$work/d/lists/dirs.inf")" -eq $((folders - 1)) ] || echo "dirs.inf: wrong line count" >&2
  [ "$(wc -l <"$work/d/lists/files.inf")" -eq "$(wc -l <"$work/find_files")" ] || echo "files.inf: wrong line count" >&2
  ours=$(median <"$work/ours"); theirs=$(median <"$work/theirs")
  printf '%-8s %-8s %-10s %-10s %-7s %-12s %-12s\n' $((folders - 1)) "$files" "$ours" "$theirs" \
    "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')" \
    "$(sort -n "$work/ours_rss" | tail -1)" "$(sort -n "$work/theirs_rss" | tail -1)"
done
