#!/usr/bin/env bash
# Every function declared in tavutils.h is exported from the shared library under its exact name, with
# C linkage, and the library carries its soname.
# Usage: exports.sh HEADER LIBRARY
set -u
header=$1
library=$2
names=$(grep -oE '^TAVUTILS_API [^(]*[ *]([A-Za-z0-9_]+)\(' "$header" | sed -E 's/.*[ *]([A-Za-z0-9_]+)\($/\1/')
[ -n "$names" ] || { echo "no functions found in $header"; exit 1; }
exported=$(nm -D --defined-only "$library" | awk '$2 == "T" { print $3 }')
status=0
count=0
for name in $names; do
  count=$((count + 1))
  grep -qx "$name" <<<"$exported" || { echo "not exported: $name"; status=1; }
done
readelf -d "$library" | grep -q 'SONAME.*libtavutils\.so\.[0-9]' || { echo "no soname"; status=1; }
echo "$count functions checked"
exit $status
