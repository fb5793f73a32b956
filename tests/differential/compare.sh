#!/usr/bin/env bash
# The differential run: runs differential_calls of the native build and of the Windows build (through
# the emulator, Wine), sets their lines side by side by call, and checks every difference against the
# list of expected ones.
#
# Fails on a program that does not end cleanly, on a difference that no entry of the list describes, and
# on an entry that describes no difference any more, so that the list never goes stale.
# Usage: compare.sh NATIVE_PROGRAM WINDOWS_PROGRAM EXPECTED_LIST EMULATOR
#
# The list (see expected-differences.txt) holds entries of four lines: "entry:" a name, "reason:" why
# the two builds differ there, and "call:", "native:", "windows:" patterns in which '*' stands for any
# run of characters and '\*' for a star itself, matched against the whole call and the two outcomes. A
# difference is described when one entry's three patterns match it.
set -u
native=$1 windows=$2 list=$3 emulator=$4

work=$(mktemp -d "${TMPDIR:-/tmp}/tavutils-differential.XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ ! -x "$native" ]; then
  echo "compare.sh: no native program $native (build the native build first, as ./test.sh does)" >&2
  exit 1
fi
"$native" >"$work/native.txt" 2>"$work/native.err" || { cat "$work/native.err" >&2; echo "compare.sh: the native run failed" >&2; exit 1; }
"$emulator" "$windows" >"$work/windows.raw" 2>"$work/windows.err" || { cat "$work/windows.err" >&2; echo "compare.sh: the Windows run failed" >&2; exit 1; }
# The Windows runtime writes the standard output in text mode: CR LF ends each line.
tr -d '\r' <"$work/windows.raw" >"$work/windows.txt"

awk -F'\t' -v list="$list" '
  function glob(p,    r, i, c) {
    r = "^"
    for (i = 1; i <= length(p); i++) {
      c = substr(p, i, 1)
      if (c == "\\" && substr(p, i + 1, 1) == "*") { r = r "\\*"; i++ }
      else if (c == "*") r = r ".*"
      else if (c == "\\") r = r "\\\\"
      else if (c == "^") r = r "\\^"
      else if (index(".[]()$+?{}|/", c)) r = r "\\" c
      else r = r c
    }
    return r "$"
  }
  BEGIN {
    entries = 0
    while ((getline line < list) > 0) {
      if (line ~ /^#/ || line == "") continue
      split(line, kv, ": ")
      field = kv[1]; value = substr(line, length(field) + 3)
      if (field == "entry") { entries++; name[entries] = value; used[entries] = 0 }
      else if (field == "call") callp[entries] = glob(value)
      else if (field == "native") nativep[entries] = glob(value)
      else if (field == "windows") windowsp[entries] = glob(value)
      else if (field != "reason") { print "compare.sh: unreadable line in the list: " line; bad = 1 }
    }
    for (e = 1; e <= entries; e++)
      if (!(e in callp) || !(e in nativep) || !(e in windowsp)) { print "compare.sh: entry " name[e] " lacks a pattern"; bad = 1 }
  }
  # A call printed twice would hide one of its outcomes: the table must give each call once.
  FNR == NR {
    if ($1 in native) { print "compare.sh: the native run printed this call twice: " $1; bad = 1 }
    order[++calls] = $1; native[$1] = $2; next
  }
  {
    if ($1 in windows) { print "compare.sh: the Windows run printed this call twice: " $1; bad = 1 }
    windows[$1] = $2; if (!($1 in native)) order[++calls] = $1
  }
  END {
    for (i = 1; i <= calls; i++) {
      call = order[i]
      n = (call in native) ? native[call] : "<no such call>"
      w = (call in windows) ? windows[call] : "<no such call>"
      if (n == w) continue
      differences++
      described = 0
      for (e = 1; e <= entries; e++)
        if (call ~ callp[e] && n ~ nativep[e] && w ~ windowsp[e]) { used[e]++; described = 1 }
      if (!described) {
        unexpected++
        print "UNEXPECTED DIFFERENCE " call "\n  native:  " n "\n  windows: " w
      }
    }
    for (e = 1; e <= entries; e++)
      if (!used[e]) { stale++; print "LISTED DIFFERENCE NO LONGER SEEN: " name[e] }
    printf "compare.sh: %d calls, %d differences, %d described by %d listed entries, %d unexpected, %d entries stale\n",
      calls, differences, differences - unexpected, entries, unexpected, stale
    exit (unexpected || stale || bad) ? 1 : 0
  }
' "$work/native.txt" "$work/windows.txt"
