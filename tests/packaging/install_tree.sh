#!/usr/bin/env bash
# `cmake --install` into a staging folder: exactly the expected files, the library with its soname and version
# links, bin/SpoolPeek a relative link into the program directory, and the linked tool runs from there on the
# staged library (found relative to the executable's real location).
# Usage: install_tree.sh BUILD_DIR LIBDIR PROGRAMDIR
source "$(dirname "$0")/common.sh"
build=$1 libdir=$2 programdir=$3

stage=$(stage_install "$build" /usr)
root=$stage/usr

diff -u <(expected_files "$libdir" "$programdir") <(installed_files "$root") ||
  fail "the installed files differ from the expected list (- expected, + installed)"

[ -L "$root/bin/SpoolPeek" ] || fail "bin/SpoolPeek is not a symbolic link"
link=$(readlink "$root/bin/SpoolPeek")
case $link in /*) fail "bin/SpoolPeek points to the absolute path $link" ;; esac
[ "$(readlink -f "$root/bin/SpoolPeek")" = "$(readlink -f "$root/$programdir/SpoolPeek")" ] ||
  fail "bin/SpoolPeek leads to $link, not to $programdir/SpoolPeek"
file -b "$root/$programdir/SpoolPeek" | grep -q '^ELF .* executable' ||
  fail "$programdir/SpoolPeek is not an executable: $(file -b "$root/$programdir/SpoolPeek")"

lib=$root/$libdir
[ -f "$lib/libtavutils.so.1.0.0" ] && [ ! -L "$lib/libtavutils.so.1.0.0" ] || fail "libtavutils.so.1.0.0 is not a file"
[ "$(readlink "$lib/libtavutils.so.1")" = libtavutils.so.1.0.0 ] || fail "libtavutils.so.1 does not lead to 1.0.0"
[ "$(readlink "$lib/libtavutils.so")" = libtavutils.so.1 ] || fail "libtavutils.so does not lead to the soname"
readelf -d "$lib/libtavutils.so.1.0.0" | grep -q 'SONAME.*\[libtavutils\.so\.1\]' || fail "the library's soname is not libtavutils.so.1"
cmp -s "$root/include/tavutils.h" "$(dirname "$0")/../../lib/include/tavutils.h" || fail "the installed header differs"
[ -x "$root/$programdir/check_printer" ] || fail "check_printer is not executable"

# Through the link in bin, on the staged library alone: the loader reports which file it initialised.
trace=$(mktemp "$packaging_temp/trace.XXXXXX")
set +e
out=$(LD_DEBUG=libs LD_DEBUG_OUTPUT=$trace "$root/bin/SpoolPeek" NoSuchPrinter </dev/null)
code=$?
set -e
[ $code -eq 0 ] || fail "the installed SpoolPeek gave exit code $code for a printer without a scheduler, not 0"
case $out in *"Program returned 0.") ;; *) fail "unexpected output of the installed SpoolPeek: $out" ;; esac
grep -hq "calling init: $root/$programdir/.*libtavutils\.so\.1\$" "$trace".* ||
  fail "the installed SpoolPeek did not load the staged library: $(grep -h 'calling init:.*tavutils' "$trace".*)"
echo "install tree OK"
