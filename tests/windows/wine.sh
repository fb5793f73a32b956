#!/usr/bin/env bash
# Runs a Windows program under Wine, headless: wine.sh PROGRAM [ARGUMENT...]
#                  or Wine's server for the same prefix: wine.sh --server [WINESERVER_OPTION...]
#
# The program's standard streams and exit code are passed through. It runs in $WINEPREFIX when that is
# set (tests/windows/run.sh prepares one for a whole run), else in a temporary prefix of its own that is
# removed afterwards. No display is used or needed, Wine's own diagnostics are off, and Wine is kept
# from offering to download its .NET and HTML engines.
#
# Wine keeps a file's read-only attribute in the Unix write permission, which does not bind root. Run
# as root, the program therefore runs as an unprivileged user (nobody, or $TAVUTILS_WINE_USER), from a
# copy of it and the DLLs beside it, so that read-only files are as unwritable as the platform makes
# them; the prefix then belongs to that user.
set -u
wine=${TAVUTILS_WINE:-/usr/lib/wine/wine64}
wineserver=${TAVUTILS_WINESERVER:-/usr/lib/wine/wineserver}

unset DISPLAY WAYLAND_DISPLAY
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree=;mshtml="
# Wine's spooler lists the printers of a CUPS scheduler; a socket nobody listens on keeps this
# machine's printers (and any scheduler named by the caller's environment) out of the tests.
export CUPS_SERVER=/nonexistent/tavutils-no-scheduler.sock

cleanup=()
trap 'for c in "${cleanup[@]}"; do eval "$c"; done' EXIT

own_prefix=""
if [ -z "${WINEPREFIX:-}" ]; then
  own_prefix=$(mktemp -d "${TMPDIR:-/tmp}/tavutils-wine.XXXXXX")
  export WINEPREFIX=$own_prefix
fi

# A prefix of someone else's is used as its owner would (as root: as root); a prefix of our own
# (here, or the one tests/windows/run.sh makes) belongs to the unprivileged user.
as_user=()
user=""
if [ "$(id -u)" -eq 0 ]; then
  candidate=${TAVUTILS_WINE_USER:-nobody}
  [ -n "$own_prefix" ] && chown "$candidate" "$WINEPREFIX"
  if [ "$(stat -c %U "$WINEPREFIX")" = "$candidate" ]; then
    user=$candidate
    as_user=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups)
  fi
fi
export HOME=$WINEPREFIX

if [ "${1:-}" = "--server" ]; then
  shift
  "${as_user[@]}" "$wineserver" "$@"
  exit $?
fi

if [ -n "$own_prefix" ]; then
  cleanup+=('"${as_user[@]}" "$wineserver" -k 2>/dev/null; "${as_user[@]}" "$wineserver" -w 2>/dev/null; rm -rf "$own_prefix"')
  # Set the prefix up first, so that Wine's notes about it do not mix with the program's output.
  "${as_user[@]}" "$wine" wineboot.exe --init >/dev/null 2>&1
fi

program=$1
shift
if [ -n "$user" ] && [ -f "$program" ]; then
  stage=$(mktemp -d "${TMPDIR:-/tmp}/tavutils-program.XXXXXX")
  cleanup+=('rm -rf "$stage"')
  cp "$program" "$stage/"
  for dll in "$(dirname "$program")"/*.dll; do
    [ -f "$dll" ] && cp "$dll" "$stage/"
  done
  chown -R "$user" "$stage"
  chmod 755 "$stage"
  program=$stage/$(basename "$program")
  # The caller's working directory may be closed to that user (a private temporary folder, say); the
  # program starts in its own folder instead of Wine falling back, with a complaint, to C:\windows.
  cd "$stage" || exit 1
fi

"${as_user[@]}" "$wine" "$program" "$@"
