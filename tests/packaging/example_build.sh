#!/usr/bin/env bash
# A developer's view of an installation: the example program builds against the staged files with the flags
# pkg-config gives (strict C99 and as C++ for the header), and through find_package(tavutils) in CMake, and runs.
# Usage: example_build.sh BUILD_DIR SOURCE_DIR LIBDIR
source "$(dirname "$0")/common.sh"
build=$1 source_dir=$2 libdir=$3

stage=$(stage_install "$build" /usr)
root=$stage/usr
work=$(make_temp)

export PKG_CONFIG_PATH=$root/$libdir/pkgconfig PKG_CONFIG_LIBDIR=$root/$libdir/pkgconfig PKG_CONFIG_SYSROOT_DIR=$stage
[ "$(pkg-config --modversion tavutils)" = 1.0.0 ] || fail "pkg-config reports version $(pkg-config --modversion tavutils)"
read -r -a flags <<<"$(pkg-config --cflags --libs tavutils)"
# The file finds the prefix from its own folder: the include folder is the staged one, however it is spelt.
includes=$(for flag in "${flags[@]}"; do if [ "${flag#-I}" != "$flag" ]; then realpath -m "${flag#-I}"; fi; done)
printf '%s\n' "$includes" | grep -qx -- "$(realpath -m "$root/include")" ||
  fail "pkg-config --cflags lacks -I$root/include: ${flags[*]}"

cc -std=c99 -pedantic-errors -Wall -Wextra -Werror -o "$work/printer_gate" "$source_dir/examples/printer_gate.c" "${flags[@]}" ||
  fail "the example does not build with pkg-config's flags"
printf '#include <tavutils.h>\nint main() { return GetPrinterStatus("x") < 0; }\n' >"$work/header.cpp"
c++ -std=c++17 -Wall -Wextra -Werror -o "$work/header" "$work/header.cpp" "${flags[@]}" ||
  fail "a C++ program including the installed header does not build"

run() {
  set +e
  out=$(LD_LIBRARY_PATH=$root/$libdir "$@" </dev/null 2>&1)
  code=$?
  set -e
}
run "$work/printer_gate" Office
[ $code -eq 2 ] && [ "$out" = "Office: no such printer or server" ] ||
  fail "printer_gate without a scheduler: exit $code, output '$out'"
run "$work/printer_gate"
[ $code -eq 3 ] || fail "printer_gate without a printer gave $code, not 3"
run "$work/printer_gate" "$(printf 'p%.0s' $(seq 256))"
[ $code -eq 3 ] || fail "printer_gate with a 256-byte name gave $code, not 3"
run "$work/printer_gate" Office 1x
[ $code -eq 3 ] || fail "printer_gate with SECONDS 1x gave $code, not 3"

cmake -S "$source_dir/tests/packaging/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$root" \
  -DEXAMPLE_SOURCE="$source_dir/examples/printer_gate.c" >"$work/consumer.log" 2>&1 ||
  fail "find_package(tavutils) failed: $(cat "$work/consumer.log")"
cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 || fail "the CMake consumer does not build: $(cat "$work/consumer.log")"
run "$work/consumer/printer_gate" Office
[ $code -eq 2 ] || fail "the CMake-built printer_gate gave exit $code, not 2: $out"
echo "example build OK"
