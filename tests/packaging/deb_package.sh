#!/usr/bin/env bash
# CPack's .deb, inspected, never installed: the same files as an installation to /usr, owned by root, with the
# tool runnable from the unpacked tree, maintainer scripts that parse, and a Depends entry for the package of
# every shared library the packaged binaries need.
# Usage: deb_package.sh BUILD_DIR LIBDIR PROGRAMDIR
source "$(dirname "$0")/common.sh"
build=$1 libdir=$2 programdir=$3

out=$(make_temp)
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 || fail "cpack failed: $(cat "$out/cpack.log")"
debs=("$out"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made ${#debs[@]} packages: ${debs[*]}"
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = spoolpeek ] || fail "the package is named $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "wrong architecture"

listing=$(dpkg-deb -c "$deb")
owners=$(awk '{print $2}' <<<"$listing" | sort -u)
[ "$owners" = root/root ] || fail "files in the package are owned by $owners"
diff -u <(expected_files "$libdir" "$programdir") \
  <(awk '$1 !~ /^d/ {print $6}' <<<"$listing" | sed -e 's|^\./usr/||' \
    -e 's|tavutils-targets-[a-z]*\.cmake$|tavutils-targets-CONFIG.cmake|' | sort) ||
  fail "the package's files differ from an installation's (- expected, + packaged)"
grep -q '^lrwxrwxrwx .* \./usr/bin/SpoolPeek -> \.\./lib/spoolpeek/SpoolPeek$' <<<"$listing" ||
  fail "usr/bin/SpoolPeek is not the relative link into the program directory"

control=$(make_temp)
dpkg-deb -e "$deb" "$control"
for script in postinst postrm; do
  [ -x "$control/$script" ] || fail "the package has no executable $script"
  sh -n "$control/$script" || fail "$script does not parse"
done

# Every library the binaries need comes from a package that Depends names (libtavutils travels inside),
# libcups too, which the library loads only when it first asks for a printer, never at a program's start.
tree=$(make_temp)
dpkg-deb -x "$deb" "$tree"
depends=$(dpkg-deb -f "$deb" Depends)
for elf in "$tree/usr/$libdir/libtavutils.so.1.0.0" "$tree/usr/$programdir/SpoolPeek"; do
  needed=$(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  grep -q '^libcups' <<<"$needed" && fail "$(basename "$elf") loads libcups at start"
  [ "$(basename "$elf")" = libtavutils.so.1.0.0 ] && needed+=" libcups.so.2"
  for soname in $needed; do
    [ "$soname" = libtavutils.so.1 ] && continue
    owner=$(dpkg -S "*/$soname" 2>/dev/null | head -n1 | cut -d: -f1) || true
    [ -n "$owner" ] || fail "no installed package provides $soname, needed by $(basename "$elf")"
    sed -e 's/, */\n/g' <<<"$depends" | awk '{print $1}' | grep -qxF "$owner" || fail "Depends ($depends) lacks $owner, which provides $soname"
  done
done

set +e
ran=$("$tree/usr/bin/SpoolPeek" NoSuchPrinter </dev/null)
code=$?
set -e
[ $code -eq 0 ] && [[ $ran == *"Program returned 0." ]] || fail "the packaged SpoolPeek gave $code: $ran"
echo "deb package OK"
