#!/usr/bin/env bash
# CPack's three .deb packages, inspected, never installed: libtavutils1, libtavutils-dev and spoolpeek hold
# between them exactly the files of an installation to /usr, each file in the package Debian's split gives it,
# owned by root; libtavutils1 carries the symbols file of the exported functions and the ldconfig trigger and no
# maintainer script; the manual pages and changelogs are compressed; every package's Depends names the package
# of each shared library its binaries need; the tool and the monitoring plugin (spoolpeek's) run from the unpacked
# tree; and lintian reports no error and no warning on any of them.
# Usage: deb_package.sh BUILD_DIR SOURCE_DIR LIBDIR PROGRAMDIR
source "$(dirname "$0")/common.sh"
build=$1 source_dir=$2 libdir=$3 programdir=$4
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
command -v lintian >/dev/null || fail "lintian is missing: install the Debian package lintian (scripts/setup.sh does)"

out=$(make_temp)
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 || fail "cpack failed: $(cat "$out/cpack.log")"
packages="libtavutils1 libtavutils-dev spoolpeek"
[ "$(cd "$out" && ls *.deb | sort)" = "$(for p in $packages; do echo "${p}_${version}_$arch.deb"; done | sort)" ] ||
  fail "cpack made: $(cd "$out" && ls *.deb)"
deb() { echo "$out/${1}_${version}_$arch.deb"; }

# The package each installed file belongs to.
package_of() {
  case $1 in
    "$libdir"/libtavutils.so.*) echo libtavutils1 ;;
    share/doc/libtavutils1/*) echo libtavutils1 ;;
    include/* | "$libdir"/libtavutils.so | "$libdir"/pkgconfig/* | "$libdir"/cmake/* | share/man/man3/* | \
      share/doc/libtavutils-dev/*) echo libtavutils-dev ;;
    *) echo spoolpeek ;;
  esac
}

tree=$(make_temp)
for p in $packages; do
  [ "$(dpkg-deb -f "$(deb $p)" Package)" = $p ] || fail "$(deb $p) is named $(dpkg-deb -f "$(deb $p)" Package)"
  [ "$(dpkg-deb -f "$(deb $p)" Architecture)" = "$arch" ] || fail "$p: wrong architecture"
  listing=$(dpkg-deb -c "$(deb $p)")
  owners=$(awk '{print $2}' <<<"$listing" | sort -u)
  [ "$owners" = root/root ] || fail "files in $p are owned by $owners"
  awk '$1 !~ /^d/ {print $6}' <<<"$listing" | sed -e 's|^\./usr/||' >"$out/$p.files"
  while read -r file; do
    [ "$(package_of "$file")" = $p ] || fail "$file is in $p, not in $(package_of "$file")"
  done <"$out/$p.files"
  dpkg-deb -x "$(deb $p)" "$tree"
done
diff -u <(expected_files "$libdir" "$programdir") \
  <(cat "$out"/*.files | sed -e 's|tavutils-targets-[a-z]*\.cmake$|tavutils-targets-CONFIG.cmake|' | sort) ||
  fail "the packages' files differ from an installation's (- expected, + packaged)"
grep -q '^lrwxrwxrwx .* \./usr/bin/SpoolPeek -> \.\./lib/spoolpeek/SpoolPeek$' <<<"$(dpkg-deb -c "$(deb spoolpeek)")" ||
  fail "usr/bin/SpoolPeek is not the relative link into the program directory"
# A mapped library carries no execute bit.
grep -q "^-rw-r--r-- .* \./usr/$libdir/libtavutils\.so\.$version\$" <<<"$(dpkg-deb -c "$(deb libtavutils1)")" ||
  fail "libtavutils.so.$version is not mode 0644"

# Compressed with gzip's best compression, their text the sources'.
for pair in "share/man/man1/SpoolPeek.1.gz docs/SpoolPeek.1" "share/man/man3/tavutils.3.gz docs/tavutils.3" \
            "share/doc/spoolpeek/changelog.gz cmake/debian/changelog"; do
  set -- $pair
  cmp -s <(gzip -dc "$tree/usr/$1") "$source_dir/$2" || fail "$1 is not $2, compressed"
  cmp -s "$tree/usr/$1" <(gzip -9n -c "$source_dir/$2") || fail "$1 is not compressed with gzip -9n"
done

# Maintainer scripts: the tool's two parse; the library's only control files are its symbols and shlibs
# files and the trigger.
control=$(make_temp)
dpkg-deb -e "$(deb spoolpeek)" "$control/spoolpeek"
for script in postinst postrm; do
  [ -x "$control/spoolpeek/$script" ] || fail "spoolpeek has no executable $script"
  sh -n "$control/spoolpeek/$script" || fail "$script does not parse"
done
dpkg-deb -e "$(deb libtavutils1)" "$control/lib"
[ "$(ls "$control/lib" | tr '\n' ' ')" = "control md5sums shlibs symbols triggers " ] ||
  fail "libtavutils1's control files: $(ls "$control/lib")"
[ "$(cat "$control/lib/triggers")" = "activate-noawait ldconfig" ] || fail "no ldconfig trigger"
# The symbols file: the soname, then exactly the library's exported functions and its version node.
library=$tree/usr/$libdir/libtavutils.so.$version
head -n1 "$control/lib/symbols" | grep -qx 'libtavutils\.so\.1 libtavutils1 #MINVER#' || fail "symbols: $(head -n1 "$control/lib/symbols")"
diff -u <(nm -D --defined-only "$library" | awk '$2 == "A" {print $3 "@" $3; next} {print $3}' | sed 's/@@/@/' | sort) \
  <(grep '^ ' "$control/lib/symbols" | awk '{print $1}' | sort) ||
  fail "the symbols file differs from the library's exports (- exported, + listed)"

# Every library the binaries need comes from a package that Depends names (libtavutils from libtavutils1),
# libcups too, which the library loads only when it first asks for a printer, never at a program's start.
for elf in "$library" "$tree/usr/$programdir/SpoolPeek" "$tree/usr/$programdir/check_printer"; do
  case $elf in *libtavutils*) p=libtavutils1 ;; *) p=spoolpeek ;; esac
  depends=$(dpkg-deb -f "$(deb $p)" Depends)
  needed=$(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  grep -q '^libcups' <<<"$needed" && fail "$(basename "$elf") loads libcups at start"
  [ $p = libtavutils1 ] && needed+=" libcups.so.2"
  for soname in $needed; do
    if [ "$soname" = libtavutils.so.1 ]; then
      owner=libtavutils1
    else
      owner=$(dpkg -S "*/$soname" 2>/dev/null | head -n1 | cut -d: -f1) || true
    fi
    [ -n "$owner" ] || fail "no installed package provides $soname, needed by $(basename "$elf")"
    sed -e 's/, */\n/g' <<<"$depends" | awk '{print $1}' | grep -qxF "$owner" ||
      fail "$p: Depends ($depends) lacks $owner, which provides $soname"
  done
  readelf -d "$elf" | grep -qE '\((RPATH|RUNPATH)\)' && fail "$(basename "$elf") carries a run path in the package"
done
[ "$(dpkg-deb -f "$(deb libtavutils-dev)" Depends)" = "libtavutils1 (= $version)" ] ||
  fail "libtavutils-dev depends on: $(dpkg-deb -f "$(deb libtavutils-dev)" Depends)"

set +e
ran=$(LD_LIBRARY_PATH=$tree/usr/$libdir "$tree/usr/bin/SpoolPeek" NoSuchPrinter </dev/null)
code=$?
set -e
[ $code -eq 0 ] && [[ $ran == *"Program returned 0." ]] || fail "the packaged SpoolPeek gave $code: $ran"
# The monitoring plugin is the spoolpeek package's program, beside SpoolPeek, and runs from the unpacked tree.
[ "$(package_of "$programdir/check_printer")" = spoolpeek ] && grep -qx "$programdir/check_printer" "$out/spoolpeek.files" ||
  fail "check_printer is not in the spoolpeek package"
ran=$("$tree/usr/$programdir/check_printer" --version) || fail "the packaged check_printer gave $?: $ran"
[ "$ran" = "check_printer (SpoolPeek $version)" ] || fail "the packaged check_printer says: $ran"

# lintian: no error and no warning (informational tags are allowed).
set +e
report=$(lintian --no-cfg --fail-on error,warning "$out"/*.deb 2>&1)
code=$?
set -e
[ $code -eq 0 ] && ! grep -qE '^[EW]: ' <<<"$report" || fail "lintian: $report"
echo "deb packages OK"
