#!/usr/bin/env bash
# The Wine stage of ./test.sh: runs the tests of a Windows build (CTest in BUILD_DIR) under Wine, in a
# fresh temporary prefix that is removed afterwards however the run ends. No display is needed.
# Usage: run.sh BUILD_DIR [CTEST_ARGUMENT...]
set -u
build=$1
shift
here=$(cd "$(dirname "$0")" && pwd)

prefix=$(mktemp -d "${TMPDIR:-/tmp}/tavutils-wine.XXXXXX")
export WINEPREFIX=$prefix
# Run as root, the programs run as an unprivileged user (see wine.sh), whose prefix this is.
[ "$(id -u)" -eq 0 ] && chown "${TAVUTILS_WINE_USER:-nobody}" "$prefix"
cleanup() {
  "$here/wine.sh" --server -k 2>/dev/null
  "$here/wine.sh" --server -w 2>/dev/null
  rm -rf "$prefix"
}
trap cleanup EXIT

# The first start of Wine sets the prefix up, which takes several seconds; it is done once here, so that
# no test's time or timeout pays for it.
if ! "$here/wine.sh" wineboot.exe --init >"$prefix.boot.log" 2>&1 || ! "$here/wine.sh" --server -w; then
  cat "$prefix.boot.log" >&2
  rm -f "$prefix.boot.log"
  echo "Wine could not set up a prefix in $prefix" >&2
  exit 1
fi
rm -f "$prefix.boot.log"

# The suites run one at a time: drive letters belong to the whole prefix, and each suite maps its own.
# Each has one chance, as in the native stages.
cd "$build" && ctest --output-on-failure -j1 "$@"
