#!/usr/bin/env bash
# Whole-job comparisons of the file functions: each library job runs in a process of its own (bench's
# tavjob driver, through libtavutils) against the tool a user would run instead, on the same files, the
# two sides alternating so that a change in the machine's load affects both alike. Before anything is
# timed, both sides' results are compared: the same bytes, the same files left.
#
#   bench/files_vs_tools.sh [--smoke] [BUILD_DIR] [RUNS]     (defaults: build/, 11 runs per row)
#
# Prints one tab-separated line per row, for bench/run.sh:
#   row  job  size  our-median-ms  their-median-ms  ratio  goal  our-peak-rss-kB  their-peak-rss-kB
# --smoke runs each row once on tiny files (a check that the driver and the script still work; the
# figures mean nothing then).
set -euo pipefail

smoke=0
if [ "${1:-}" = --smoke ]; then
  smoke=1
  shift
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-11}
[ $smoke -eq 1 ] && runs=1
tavjob=$build/bench/tavjob
floor=$build/bench/copy_floor
folder_floor=$build/bench/folder_floor
[ -x "$tavjob" ] && [ -x "$floor" ] && [ -x "$folder_floor" ] ||
  { echo "no $tavjob, $floor or $folder_floor: build first (cmake --build build)" >&2; exit 1; }

# Everything lives in one work folder on the disk of the build, removed however the script ends; the
# library gets a prefix of its own there, so the user's ~/.tavutils is never touched.
work=$(mktemp -d "${TMPDIR:-/tmp}/tavbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TAVUTILS_PREFIX=$work/prefix

# The Windows name of a host path: drive Z is the host's root.
winname() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

# Microseconds of one run of "$@", from bash's own clock (no process of its own to start).
elapsed() {
  local start=$EPOCHREALTIME end
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$EPOCHREALTIME
  echo $((${end/./} - ${start/./}))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
peak_rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
die() { echo "files_vs_tools: $*" >&2; exit 1; }

# row JOB SIZE GOAL PREPARE OURS... -- THEIRS...: runs PREPARE before every timed run of either side
# (untimed), alternates the two sides RUNS times after one warm-up run each, prints the row.
row() {
  local job=$1 size=$2 goal=$3 prepare=$4
  shift 4
  local ours=() theirs=() i
  while [ "$1" != -- ]; do ours+=("$1"); shift; done
  shift
  theirs=("$@")
  local a=() b=()
  $prepare ours && elapsed "${ours[@]}" >/dev/null
  $prepare theirs && elapsed "${theirs[@]}" >/dev/null
  for ((i = 0; i < runs; i++)); do
    $prepare ours && a+=("$(elapsed "${ours[@]}")")
    $prepare theirs && b+=("$(elapsed "${theirs[@]}")")
  done
  $prepare ours && local rss_ours=$(peak_rss "${ours[@]}")
  $prepare theirs && local rss_theirs=$(peak_rss "${theirs[@]}")
  local ma mb
  ma=$(printf '%s\n' "${a[@]}" | median)
  mb=$(printf '%s\n' "${b[@]}" | median)
  awk -v job="$job" -v size="$size" -v a="$ma" -v b="$mb" -v goal="$goal" -v ra="$rss_ours" -v rb="$rss_theirs" \
    'BEGIN { printf "row\t%s\t%s\t%.2f\t%.2f\t%.2f\t%s\t%s\t%s\n", job, size, a / 1000, b / 1000, a / b, goal, ra, rb }'
}

human() { awk -v n="$1" 'BEGIN { if (n >= 1e9) printf "%g GB", n / 1e9; else if (n >= 1e6) printf "%g MB", n / 1e6; else printf "%g kB", n / 1e3 }'; }

make_source() { head -c "$1" /dev/urandom >"$work/src.bin"; }

# ---- AddFileToFile against cat src >> dst: each run appends to an empty destination
prepare_append() { : >"$work/dst.$1"; }
append_rows() {
  local size
  for size in "$@"; do
    make_source "$size"
    prepare_append ours && "$tavjob" append "$(winname "$work/src.bin")" "$(winname "$work/dst.ours")" >/dev/null
    prepare_append theirs && cat "$work/src.bin" >>"$work/dst.theirs"
    cmp -s "$work/dst.ours" "$work/dst.theirs" || die "AddFileToFile and cat disagree"
    row "AddFileToFile vs cat >>" "$(human "$size")" 1.2 prepare_append \
      "$tavjob" append "$(winname "$work/src.bin")" "$(winname "$work/dst.ours")" -- \
      bash -c 'cat "$1" >>"$2"' cat "$work/src.bin" "$work/dst.theirs"
    # The least the job costs with the function's own block, in plain C: against it, and against cat.
    prepare_append ours && "$floor" blocks "$work/src.bin" "$work/dst.ours"
    cmp -s "$work/dst.ours" "$work/src.bin" || die "the block loop in C is not the source"
    row "AddFileToFile vs its floor: the 60000-byte block loop in plain C" "$(human "$size")" 1.02 prepare_append \
      "$tavjob" append "$(winname "$work/src.bin")" "$(winname "$work/dst.ours")" -- \
      "$floor" blocks "$work/src.bin" "$work/dst.theirs"
    if [ "$size" = "$floor_size" ]; then
      row "floor: the 60000-byte block loop in plain C vs cat >>" "$(human "$size")" 1.2 prepare_append \
        "$floor" blocks "$work/src.bin" "$work/dst.ours" -- \
        bash -c 'cat "$1" >>"$2"' cat "$work/src.bin" "$work/dst.theirs"
      # The same loop with blocks of 64 KiB: what the block size alone costs.
      row "floor: the same loop in plain C with 65536-byte blocks vs cat >>" "$(human "$size")" 1.2 prepare_append \
        "$floor" blocks "$work/src.bin" "$work/dst.ours" 65536 -- \
        bash -c 'cat "$1" >>"$2"' cat "$work/src.bin" "$work/dst.theirs"
    fi
    rm -f "$work/src.bin" "$work/dst.ours" "$work/dst.theirs"
  done
}

# ---- NetworkCopyFile (CREATE_ALWAYS, FILE_BEGIN) against cp, each over its own earlier copy
prepare_none() { :; }
netcopy_rows() {
  local size
  for size in "$@"; do
    make_source "$size"
    "$tavjob" netcopy "$(winname "$work/src.bin")" "$(winname "$work/dst.ours")" >/dev/null
    cp "$work/src.bin" "$work/dst.theirs"
    cmp -s "$work/dst.ours" "$work/dst.theirs" || die "NetworkCopyFile and cp disagree"
    row "NetworkCopyFile vs cp" "$(human "$size")" 1.2 prepare_none \
      "$tavjob" netcopy "$(winname "$work/src.bin")" "$(winname "$work/dst.ours")" -- \
      cp "$work/src.bin" "$work/dst.theirs"
    cmp -s "$work/dst.ours" "$work/src.bin" || die "NetworkCopyFile's copy differs from its source"
    if [ "$size" = "$floor_copy_size" ]; then # one heap buffer of the whole file in plain C, against cp
      "$floor" whole "$work/src.bin" "$work/dst.ours"
      cmp -s "$work/dst.ours" "$work/src.bin" || die "the whole-buffer copy in C is not the source"
      row "floor: one heap buffer of the whole file in plain C vs cp" "$(human "$size")" 1.2 prepare_none \
        "$floor" whole "$work/src.bin" "$work/dst.ours" -- \
        cp "$work/src.bin" "$work/dst.theirs"
    fi
    rm -f "$work/src.bin" "$work/dst.ours" "$work/dst.theirs"
  done
}

# ---- CryptFile against cp of the same file
crypt_rows() {
  local size
  for size in "$@"; do
    make_source "$size"
    "$tavjob" crypt "$(winname "$work/src.bin")" "$(winname "$work/dst.ours")" >/dev/null
    [ "$(stat -c %s "$work/dst.ours")" = "$size" ] || die "CryptFile's output has another length"
    if [ $smoke -eq 1 ]; then # scrambling twice gives the source back
      "$tavjob" crypt "$(winname "$work/dst.ours")" "$(winname "$work/back.bin")" >/dev/null
      cmp -s "$work/back.bin" "$work/src.bin" || die "CryptFile twice does not give the source back"
    fi
    row "CryptFile vs cp" "$(human "$size")" 1.05 prepare_none \
      "$tavjob" crypt "$(winname "$work/src.bin")" "$(winname "$work/dst.ours")" -- \
      cp "$work/src.bin" "$work/dst.theirs"
    # The least the job costs: read, combine with the key, write, in plain C; against it, and against cp.
    "$floor" scramble "$work/src.bin" "$work/dst.theirs"
    cmp -s "$work/dst.ours" "$work/dst.theirs" || die "CryptFile and the scramble in C disagree"
    row "CryptFile vs its floor: the scramble in plain C" "$(human "$size")" 1.05 prepare_none \
      "$tavjob" crypt "$(winname "$work/src.bin")" "$(winname "$work/dst.ours")" -- \
      "$floor" scramble "$work/src.bin" "$work/dst.theirs"
    row "floor: the scramble in plain C vs cp" "$(human "$size")" 1.05 prepare_none \
      "$floor" scramble "$work/src.bin" "$work/dst.ours" -- \
      cp "$work/src.bin" "$work/dst.theirs"
    rm -f "$work/src.bin" "$work/dst.ours" "$work/dst.theirs" "$work/back.bin"
  done
}

# ---- DeleteFiles against find DIR -maxdepth 1 -name PATTERN -delete, on COUNT fresh files of 100 bytes
delete_count=0
prepare_delete() {
  rm -rf "$work/del"
  mkdir "$work/del"
  "$tavjob" mkfiles "$work/del" "$delete_count"
  touch "$work/del/keep.txt" # a file the pattern does not match
}
delete_rows() {
  for delete_count in "$@"; do
    prepare_delete && "$tavjob" delete "$(winname "$work/del")" '*.dat' >/dev/null
    [ "$(ls "$work/del")" = keep.txt ] || die "DeleteFiles left other files than find would"
    row "DeleteFiles vs find -delete" "$delete_count files" 3.0 prepare_delete \
      "$tavjob" delete "$(winname "$work/del")" '*.dat' -- \
      find "$work/del" -maxdepth 1 -name '*.dat' -delete
    prepare_delete && "$folder_floor" delete "$work/del" '*.dat'
    [ "$(ls "$work/del")" = keep.txt ] || die "the deletion in C left other files than find would"
    row "DeleteFiles vs its floor: the emptying deletion in plain C" "$delete_count files" 1.05 prepare_delete \
      "$tavjob" delete "$(winname "$work/del")" '*.dat' -- \
      "$folder_floor" delete "$work/del" '*.dat'
    prepare_delete && "$folder_floor" delete-checked "$work/del" '*.dat'
    [ "$(ls "$work/del")" = keep.txt ] || die "the checked deletion in C left other files than find would"
    row "DeleteFiles vs the same in plain C with the platform's checks and share records" "$delete_count files" 1.05 \
      prepare_delete "$tavjob" delete "$(winname "$work/del")" '*.dat' -- \
      "$folder_floor" delete-checked "$work/del" '*.dat'
    row "floor: the deletion with the platform's checks and share records vs the bare one, in plain C" \
      "$delete_count files" 1.05 prepare_delete "$folder_floor" delete-checked "$work/del" '*.dat' -- \
      "$folder_floor" delete "$work/del" '*.dat'
    # Each of DeleteFiles's calls takes a file's Windows name, which the platform resolves to the host path
    # through the drive's link at that call: the floor that names each file so.
    prepare_delete && "$folder_floor" delete-named "$TAVUTILS_PREFIX/dosdevices/z:$work/del" '*.dat'
    [ "$(ls "$work/del")" = keep.txt ] || die "the checked deletion by whole paths left other files than find would"
    row "DeleteFiles vs the same with the checks and share records, each file named by its whole path through the drive link, in plain C" \
      "$delete_count files" 1.05 prepare_delete "$tavjob" delete "$(winname "$work/del")" '*.dat' -- \
      "$folder_floor" delete-named "$TAVUTILS_PREFIX/dosdevices/z:$work/del" '*.dat'
    row "floor: the checked deletion naming each file by its whole path vs naming it in the folder held open" \
      "$delete_count files" 1.05 prepare_delete "$folder_floor" delete-named "$TAVUTILS_PREFIX/dosdevices/z:$work/del" '*.dat' -- \
      "$folder_floor" delete-checked "$work/del" '*.dat'
  done
  rm -rf "$work/del"
}

# The sizes at which the library's way is also measured without the library.
floor_size=1000000000 floor_copy_size=300000000
if [ $smoke -eq 1 ]; then
  floor_size=130001 floor_copy_size=70001
  append_rows 130001
  netcopy_rows 70001
  crypt_rows 70001
  delete_rows 10
else
  append_rows 100000000 1000000000
  netcopy_rows 30000000 300000000
  crypt_rows 100000000 1000000000
  delete_rows 1000 10000
fi
