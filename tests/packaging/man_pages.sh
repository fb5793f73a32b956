#!/usr/bin/env bash
# The manual pages format without a warning under groff (-ww) and mandoc's linter, and tavutils(3) describes
# every function the public header declares.
# Usage: man_pages.sh SOURCE_DIR
source "$(dirname "$0")/common.sh"
source_dir=$1

for page in "$source_dir"/docs/SpoolPeek.1 "$source_dir"/docs/tavutils.3; do
  warnings=$(groff -man -ww -z -Tutf8 "$page" 2>&1) || fail "groff failed on $page: $warnings"
  [ -z "$warnings" ] || fail "groff warns about $page: $warnings"
  warnings=$(mandoc -T lint -W warning "$page" 2>&1) || fail "mandoc warns about $page: $warnings"
  [ -z "$warnings" ] || fail "mandoc warns about $page: $warnings"
  warnings=$(MANWIDTH=80 man -l "$page" 2>&1 >/dev/null) || fail "man -l failed on $page: $warnings"
  [ -z "$warnings" ] || fail "man -l warns about $page: $warnings"
done

# Every declared function has its own entry (a .B line naming it) in tavutils(3).
functions=$(grep -oE '^TAVUTILS_API [^(]*[ *]([A-Za-z0-9_]+)\(' "$source_dir/lib/include/tavutils.h" |
  sed -E 's/.*[ *]([A-Za-z0-9_]+)\($/\1/')
[ -n "$functions" ] || fail "no function declarations found in tavutils.h"
for f in $functions; do
  grep -qE "^\.B[IR]? \"?$f\b" "$source_dir/docs/tavutils.3" || fail "tavutils(3) has no entry for $f"
done
echo "man pages OK"
