#!/usr/bin/env bash
# GetDirTree against find and against its floors (bench/folder_floor.c: the same two searches per folder
# in plain C, the same lists byte for byte; bare, and with the status of every entry the searches deliver,
# as the platform's search reports it) over generated trees: the median wall time of each side over
# ROUNDS alternating runs and the peak resident size of each. Both sides write their lists to files: ours
# and the floor's dirs.inf and files.inf, find's two output files. Each tree is listed from a root given
# as a folder (D:\tree) and as a drive's root (E:\, whose lines then hold a doubled separator).
# Usage: bench/dirtree_vs_find.sh [BUILD_DIR] [ROUNDS]   (the library must be built in BUILD_DIR)
#
# Prints one line per tree and root:
#   tree root folders files ours_s find_s floor_s described_s ours_rss_kb find_rss_kb floor_rss_kb
#   described_rss_kb ours_calls floor_calls described_calls
# where the call counts are the system calls of one run (strace -f -c; "-" without strace).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
rounds=${2:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/dirtree-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The drives' links are made first: the layer keeps what it learnt of them between searches once they
# have stood unchanged for a moment, as a user's links have.
export TAVUTILS_PREFIX="$work/prefix"
mkdir -p "$TAVUTILS_PREFIX/dosdevices" "$work/d/lists" "$work/floor"
ln -s "$work/d" "$TAVUTILS_PREFIX/dosdevices/d:"
ln -s "$work/d/tree" "$TAVUTILS_PREFIX/dosdevices/e:"

walker="$work/dirtree_walk"
c++ -O2 -std=c++17 -I "$here/../lib/include" "$here/dirtree_walk.cpp" -L "$build" -ltavutils \
  -Wl,-rpath,"$build" -o "$walker"
floor=$build/bench/folder_floor
[ -x "$floor" ] || { echo "no $floor: build first" >&2; exit 1; }
# The layer makes the prefix's own folders and links (C: and Z:) at its first use: a walk of no tree makes
# them now, so that they too have stood before the first walk is timed.
"$walker" 'D:\none' 'D:\lists' '*.txt' >/dev/null

# wide LEAVES: a tree in three levels (20 x 20 x LEAVES), five files in each folder of the last two
# levels, half of them *.txt. deep FOLDERS: FOLDERS folders each attached below one picked at random
# among those made before it (the root among them), five files in each; the same tree every time.
make_tree() {
  local top=$1 shape=$2 size=$3
  python3 - "$top" "$shape" "$size" <<'PY'
import os, random, sys
top, shape, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
names = ["a.txt", "b.log", "c.txt", "d.log", "e.dat"]
def files(folder):
    for n in names:
        open(os.path.join(folder, n), "w").close()
if shape == "wide":
    for i in range(20):
        for j in range(20):
            mid = os.path.join(top, "level%02d" % i, "dir%02d" % j)
            for k in range(size):
                leaf = os.path.join(mid, "leaf%03d" % k)
                os.makedirs(leaf)
                files(leaf)
            files(mid)
else:
    rng = random.Random(28)
    paths = [top]
    os.makedirs(top)
    for i in range(size):
        folder = os.path.join(rng.choice(paths), "d%d" % i)
        os.mkdir(folder)
        files(folder)
        paths.append(folder)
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

# The system calls of one run of "$@", its children's too.
calls() {
  if ! command -v strace >/dev/null; then echo -; return; fi
  strace -f -c -o "$work/strace" "$@" >/dev/null 2>&1
  awk '$NF == "total" { print $(NF - 2) }' "$work/strace"
}

printf '%s\n' "tree root folders files ours_s find_s floor_s described_s ours_rss_kb find_rss_kb floor_rss_kb" \
  "described_rss_kb ours_calls floor_calls described_calls"
for tree in wide:4 wide:49 deep:20000; do
  rm -rf "$work/d/tree"
  make_tree "$work/d/tree" "${tree%%:*}" "${tree##*:}"
  # A folder or a drive link changed within the last second or two may have made a drive's root behind
  # the links the layer keeps, so searches follow every drive link again; a tree a user lists, and the
  # links of the prefix, have stood longer.
  sleep 2
  folders=$(($(find "$work/d/tree" -type d | wc -l) - 1))
  files=$(find "$work/d/tree" -type f | wc -l)
  for root in 'D:\tree' 'E:\'; do
    ours=(measure "$walker" "$root" 'D:\lists' '*.txt')
    theirs=(measure sh -c "find '$work/d/tree' -type d >'$work/find_dirs' &&
                           find '$work/d/tree' -name '*.txt' -type f >'$work/find_files'")
    low=(measure "$floor" tree "$work/d/tree" "$root" "$work/floor" '*.txt')
    described=(measure "$floor" tree-described "$work/d/tree" "$root" "$work/floor" '*.txt')
    for f in ours theirs low described; do : >"$work/$f"; : >"$work/${f}_rss"; done
    for _ in $(seq "$rounds"); do
      read -r t m < <("${ours[@]}"); echo "$t" >>"$work/ours"; echo "$m" >>"$work/ours_rss"
      read -r t m < <("${theirs[@]}"); echo "$t" >>"$work/theirs"; echo "$m" >>"$work/theirs_rss"
      read -r t m < <("${low[@]}"); echo "$t" >>"$work/low"; echo "$m" >>"$work/low_rss"
      read -r t m < <("${described[@]}"); echo "$t" >>"$work/described"; echo "$m" >>"$work/described_rss"
    done
    # All three found the same folders and files; ours and the floor wrote the same bytes.
    [ "$(wc -l <"$work/d/lists/dirs.inf")" -eq "$folders" ] || echo "dirs.inf: wrong line count" >&2
    [ "$(wc -l <"$work/d/lists/files.inf")" -eq "$(wc -l <"$work/find_files")" ] || echo "files.inf: wrong line count" >&2
    cmp -s "$work/d/lists/dirs.inf" "$work/floor/dirs.inf" || echo "dirs.inf: the floor's differs" >&2
    cmp -s "$work/d/lists/files.inf" "$work/floor/files.inf" || echo "files.inf: the floor's differs" >&2
    ours_calls=$(calls "$walker" "$root" 'D:\lists' '*.txt')
    floor_calls=$(calls "$floor" tree "$work/d/tree" "$root" "$work/floor" '*.txt')
    described_calls=$(calls "$floor" tree-described "$work/d/tree" "$root" "$work/floor" '*.txt')
    printf '%s %s %s %s %s %s %s %s %s %s %s %s %s %s %s\n' "${tree%%:*}" "$root" "$folders" "$files" \
      "$(median <"$work/ours")" "$(median <"$work/theirs")" "$(median <"$work/low")" \
      "$(median <"$work/described")" "$(sort -n "$work/ours_rss" | tail -1)" \
      "$(sort -n "$work/theirs_rss" | tail -1)" "$(sort -n "$work/low_rss" | tail -1)" \
      "$(sort -n "$work/described_rss" | tail -1)" "$ours_calls" "$floor_calls" "$described_calls"
  done
done
