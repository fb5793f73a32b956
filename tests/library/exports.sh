#!/usr/bin/env bash
# libtavutils.so exports exactly the functions tavutils.h declares: each under its exact name, with C linkage,
# as a function, in the one version node TAVUTILS_1, and nothing else (no symbol of the platform layer, of the
# library's internals or of the C++ runtime). The library carries its soname.
# Usage: exports.sh HEADER LIBRARY
set -u
header=$1
library=$2
node=TAVUTILS_1
names=$(grep -oE '^TAVUTILS_API [^(]*[ *]([A-Za-z0-9_]+)\(' "$header" | sed -E 's/.*[ *]([A-Za-z0-9_]+)\($/\1/' | sort)
[ -n "$names" ] || { echo "no functions found in $header"; exit 1; }
dynamic=$(nm -D --defined-only "$library") || { echo "cannot read $library"; exit 1; }
status=0

# Every defined dynamic symbol: "TYPE NAME@@NODE" for a function, "A NODE" for the version node itself.
while read -r _ type symbol; do
  [ -z "$symbol" ] && continue
  if [ "$type" = A ] && [ "$symbol" = "$node" ]; then continue; fi
  name=${symbol%%@*}
  if ! grep -qxF "$name" <<<"$names"; then
    echo "exported but not in the header: $symbol ($type)"
    status=1
  elif [ "$type" != T ] || [ "$symbol" != "$name@@$node" ]; then
    echo "not a function of version $node: $symbol ($type)"
    status=1
  fi
done <<<"$dynamic"

exported=$(awk '$2 == "T" { print $3 }' <<<"$dynamic")
count=0
for name in $names; do
  count=$((count + 1))
  grep -qxF "$name@@$node" <<<"$exported" || { echo "not exported: $name"; status=1; }
done
grep -qE "^[0-9a-f]+ A $node\$" <<<"$dynamic" || { echo "no version node $node"; status=1; }
readelf -d "$library" | grep -q 'SONAME.*libtavutils\.so\.[0-9]' || { echo "no soname"; status=1; }
echo "$count functions checked"
exit $status
