#!/usr/bin/env bash
# libtavutils.so exports exactly the functions tavutils.h declares: each under its exact name, with C linkage,
# as a function, in the one version node TAVUTILS_1, and nothing else (no symbol of the platform layer, of the
# library's internals or of the C++ runtime). The library carries its soname. No function of HOOKS, the test
# hooks of the platform layer, is in it at all, exported or not.
# Usage: exports.sh HEADER LIBRARY [HOOKS]
set -u
header=$1
library=$2
hooks=${3:-}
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

if [ -n "$hooks" ]; then
  hookNames=$(grep -oE '^[A-Za-z][^(]*[ *&]([A-Z][A-Za-z0-9_]*)\(' "$hooks" | sed -E 's/.*[ *&]([A-Za-z0-9_]+)\($/\1/' | sort -u)
  [ -n "$hookNames" ] || { echo "no functions found in $hooks"; exit 1; }
  every=$(nm -C --defined-only "$library" 2>&1)
  if grep -q "no symbols" <<<"$every"; then
    echo "$library has no symbol table: its hooks cannot be looked for"
  else
    for name in $hookNames; do
      if grep -qE "(^|[ :])$name\(" <<<"$every"; then
        echo "a test hook is in the library: $name"
        status=1
      fi
    done
    echo "$(wc -w <<<"$hookNames") test hooks looked for"
  fi
fi
exit $status
