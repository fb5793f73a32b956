#!/usr/bin/env bash
# Runs a Windows program under Wine, headless: wine.sh PROGRAM [ARGUMENT...]
#
# The program's standard streams and exit code are passed through. It runs in $WINEPREFIX when that is
# set (tests/windows/run.sh prepares one for a whole run), else in a temporary prefix of its own that is
# removed afterwards. No display is used or needed, Wine's own diagnostics are off, and Wine is kept
# from offering to download its .NET and HTML engines.
set -u
wine=${TAVUTILS_WINE:-/usr/lib/wine/wine64}
wineserver=${TAVUTILS_WINESERVER:-/usr/lib/wine/wineserver}

unset DISPLAY WAYLAND_DISPLAY
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree=;mshtml="
# Wine's spooler lists the printers of a CUPS scheduler; a socket nobody listens on keeps this
# machine's printers (and any scheduler named by the caller's environment) out of the tests.
export CUPS_SERVER=/nonexistent/tavutils-no-scheduler.sock

own_prefix=""
if [ -z "${WINEPREFIX:-}" ]; then
  own_prefix=$(mktemp -d "${TMPDIR:-/tmp}/tavutils-wine.XXXXXX")
  export WINEPREFIX=$own_prefix
  # Set the prefix up first, so that Wine's notes about it do not mix with the program's output.
  "$wine" wineboot.exe --init >/dev/null 2>&1
fi

"$wine" "$@"
status=$?

if [ -n "$own_prefix" ]; then
  "$wineserver" -k 2>/dev/null
  "$wineserver" -w 2>/dev/null
  rm -rf "$own_prefix"
fi
exit $status
