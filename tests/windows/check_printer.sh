#!/usr/bin/env bash
# check_printer.exe on Windows (under Wine), as a Windows monitoring agent runs it: the version, the help, a
# usage error and a printer nobody has, each with its one line (CR LF on the console, in the runtime's text
# mode) and its exit code.
# Usage: check_printer.sh CHECK_PRINTER_EXE VERSION
set -u
exe=$1 version=$2
here=$(cd "$(dirname "$0")" && pwd)

status=0
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

run() { # ARGUMENT...: runs the program; its exit code in $got
  timeout 120 "$here/wine.sh" "$exe" "$@" </dev/null >"$out" 2>"$err"
  got=$?
  if [ -s "$err" ]; then
    echo "$*: unexpected output on standard error:"
    cat "$err"
    status=1
  fi
}

# check NAME EXPECTED_CODE EXPECTED_LINE ARGUMENT...
check() {
  local name=$1 code=$2 line=$3
  shift 3
  run "$@"
  if [ "$got" -ne "$code" ] || ! cmp -s "$out" <(printf '%s\r\n' "$line"); then
    echo "$name: exit code $got (expected $code), output:"
    od -c "$out" | head -n 8
    echo "expected: $line"
    status=1
  fi
}

usage="usage: check_printer [-t SECONDS] [-w RANGE] [-c RANGE] [-u unknown|critical] PRINTER... | -H SERVER QUEUE..."
check "-V" 0 "check_printer (SpoolPeek $version)" -V
check "--version" 0 "check_printer (SpoolPeek $version)" --version
check "no argument" 3 "PRINTER UNKNOWN - no printer named; $usage"
check "bad range" 3 "PRINTER UNKNOWN - not a range: 10:5; $usage" -w 10:5 Office
check "unknown printer" 2 "PRINTER CRITICAL - no such printer: No Such Printer 4711" "No Such Printer 4711"
run --help
if [ "$got" -ne 0 ] || ! grep -q '^  CRITICAL  error, paper jam' "$out" || ! grep -q $'\r$' "$out"; then
  echo "--help: exit code $got, output:"
  cat "$out"
  status=1
fi
[ $status -eq 0 ] && echo "check_printer.exe: lines and exit codes as expected"
exit $status
