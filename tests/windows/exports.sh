#!/usr/bin/env bash
# Every function declared in tavutils.h is exported from Tavutils.dll under its exact, undecorated name,
# and the library and the tool depend on nothing but system DLLs (and the tool on Tavutils.dll): the
# compiler's runtime is linked in.
# Usage: exports.sh OBJDUMP HEADER DLL EXE
set -u
objdump=$1
header=$2
dll=$3
exe=$4
names=$(grep -oE '^TAVUTILS_API [^(]*[ *]([A-Za-z0-9_]+)\(' "$header" | sed -E 's/.*[ *]([A-Za-z0-9_]+)\($/\1/')
[ -n "$names" ] || { echo "no functions found in $header"; exit 1; }
dump=$("$objdump" -p "$dll") || { echo "cannot read $dll"; exit 1; }
# The name pointer table: lines "[   n] Name" after its heading, up to the first empty line.
exported=$(awk '/\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && NF == 0 { on = 0 } on { print $NF }' \
  <<<"$dump")
status=0
count=0
for name in $names; do
  count=$((count + 1))
  grep -qx "$name" <<<"$exported" || { echo "not exported by name: $name"; status=1; }
done
# Nothing else is exported: no decorated names, no runtime symbols.
while read -r name; do
  [ -z "$name" ] && continue
  grep -qx "$name" <<<"$names" || { echo "exported but not in the header: $name"; status=1; }
done <<<"$exported"
grep -q 'Name .*Tavutils\.dll' <<<"$dump" || { echo "the export table does not name Tavutils.dll"; status=1; }

# Imports: system DLLs only (and Tavutils.dll for the tool).
system='^(kernel32|user32|shell32|winspool\.drv|msvcrt|advapi32|gdi32|ntdll|api-ms-win-[a-z0-9-]+)(\.dll)?$'
for file in "$dll" "$exe"; do
  while read -r imported; do
    lower=$(tr '[:upper:]' '[:lower:]' <<<"$imported")
    [ "$file" = "$exe" ] && [ "$lower" = "tavutils.dll" ] && continue
    grep -qE "$system" <<<"$lower" || { echo "$(basename "$file") needs $imported"; status=1; }
  done < <("$objdump" -p "$file" | awk '/DLL Name:/ { print $3 }')
done
echo "$count functions checked"
exit $status
