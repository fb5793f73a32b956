#!/usr/bin/env bash
# A program installed in the program directory and started through a link in bin sees the program
# directory as its own: the library resolves the link, so the help page and the log files beside the
# program are found there, not in bin. The probe, built against a staged installation, reports its
# location, opens its help page through a stub xdg-open on PATH, which records what it was given, and
# writes a line to its monthly log.
# Usage: program_dir.sh BUILD_DIR SOURCE_DIR LIBDIR PROGRAMDIR
source "$(dirname "$0")/common.sh"
build=$1 source_dir=$2 libdir=$3 programdir=$4

stage=$(stage_install "$build" /usr)
root=$stage/usr
export PKG_CONFIG_PATH=$root/$libdir/pkgconfig PKG_CONFIG_LIBDIR=$root/$libdir/pkgconfig PKG_CONFIG_SYSROOT_DIR=$stage
read -r -a flags <<<"$(pkg-config --cflags --libs tavutils)"
cc -o "$root/$programdir/probe" "$source_dir/tests/packaging/program_dir_probe.c" "${flags[@]}" ||
  fail "the probe does not build"
ln -s "$(readlink "$root/bin/SpoolPeek" | sed 's|SpoolPeek$|probe|')" "$root/bin/probe"

stubs=$(make_temp)
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"$OPENED.part" && mv "$OPENED.part" "$OPENED"\n' >"$stubs/xdg-open"
chmod +x "$stubs/xdg-open"
export OPENED=$stubs/opened

set +e
out=$(PATH=$stubs:$PATH LD_LIBRARY_PATH=$root/$libdir "$root/bin/probe" </dev/null 2>&1)
code=$?
set -e
[ $code -eq 0 ] || fail "the probe failed (exit $code: 1 no location, 2 no log written): $out"
# The host path comes back under drive Z:, the root of the file system.
want="Z:$(readlink -f "$root/$programdir" | tr / '\\')"
[ "$out" = "$want"$'\n'probe ] || fail "the probe started through bin reports '$out', not '$want' and 'probe'"
for _ in $(seq 50); do [ -e "$OPENED" ] && break; sleep 0.1; done
[ -e "$OPENED" ] || fail "ShowHtmlHelp started no opener"
page=$(readlink -f "$root/$programdir/Help/index.html")
[ "$(cat "$OPENED")" = "$page" ] || fail "ShowHtmlHelp opened '$(cat "$OPENED")', not $page"
logs=("$root/$programdir"/probe-*.log)
[ ${#logs[@]} -eq 1 ] && [ -f "${logs[0]}" ] || fail "the probe's log is not in the program directory: ${logs[*]}"
[[ $(basename "${logs[0]}") =~ ^probe-[0-9]{2}\.[0-9]{4}\.log$ ]] || fail "the log is named $(basename "${logs[0]}")"
grep -qE $'^\\[[0-9]{2}\\.[0-9]{2}\\.[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\\] \\[probe ran\\]\r$' "${logs[0]}" ||
  fail "the log holds: $(cat -A "${logs[0]}")"
echo "program directory OK"
