# Shared by the packaging tests: failure reports, a temporary folder removed however the test ends, and the list
# of files an installation must hold.
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# make_temp: a fresh folder, removed when the test script ends.
packaging_temp=$(mktemp -d "${TMPDIR:-/tmp}/tavutils-packaging.XXXXXX")
trap 'rm -rf "$packaging_temp"' EXIT
make_temp() { mktemp -d "$packaging_temp/XXXXXX"; }

# expected_files LIBDIR PROGRAMDIR: every file and link an installation holds, relative to the prefix, sorted.
# The CMake package's per-configuration targets file is listed as tavutils-targets-CONFIG.cmake.
expected_files() {
  local libdir=$1 programdir=$2
  sort <<LIST
bin/SpoolPeek
include/tavutils.h
$libdir/cmake/tavutils/tavutils-config-version.cmake
$libdir/cmake/tavutils/tavutils-config.cmake
$libdir/cmake/tavutils/tavutils-targets-CONFIG.cmake
$libdir/cmake/tavutils/tavutils-targets.cmake
$libdir/libtavutils.so
$libdir/libtavutils.so.1
$libdir/libtavutils.so.1.0.0
$libdir/pkgconfig/tavutils.pc
$programdir/Help/index.html
$programdir/SpoolPeek
$programdir/check_printer
share/doc/libtavutils-dev/changelog.gz
share/doc/libtavutils-dev/copyright
share/doc/libtavutils-dev/examples/README
share/doc/libtavutils-dev/examples/print_when_ready.sh
share/doc/libtavutils-dev/examples/printer_gate.c
share/doc/libtavutils1/changelog.gz
share/doc/libtavutils1/copyright
share/doc/spoolpeek/README.md
share/doc/spoolpeek/changelog.gz
share/doc/spoolpeek/copyright
share/man/man1/SpoolPeek.1.gz
share/man/man3/tavutils.3.gz
LIST
}

# installed_files ROOT: the files and links under ROOT, relative to it, in the form expected_files gives.
installed_files() {
  (cd "$1" && find . \( -type f -o -type l \) | sed -e 's|^\./||' \
    -e 's|tavutils-targets-[a-z]*\.cmake$|tavutils-targets-CONFIG.cmake|' | sort)
}

# stage_install BUILD PREFIX: installs BUILD into a fresh staging folder under PREFIX and prints the folder.
stage_install() {
  local stage
  stage=$(make_temp)
  DESTDIR=$stage cmake --install "$1" --prefix "$2" >/dev/null || fail "cmake --install into $stage failed"
  echo "$stage"
}

# The installed tool talks to no real scheduler in these tests: nothing listens on port 1 of the loopback.
export CUPS_SERVER=127.0.0.1:1
export HOME=$packaging_temp
export TAVUTILS_PREFIX=$packaging_temp/prefix

# readme_stanzas SOURCE_DIR PATTERN: the stanzas of README.md's code blocks whose first line matches PATTERN (an
# extended regular expression), each to the first line that is a closing brace alone, as README.md gives them
# to copy into an engine's configuration.
readme_stanzas() {
  awk -v start="$2" '
    /^```/ { fenced = !fenced; next }
    fenced && !on && $0 ~ start { on = 1 }
    on { print }
    on && /^}$/ { on = 0 }
  ' "$1/README.md"
}
