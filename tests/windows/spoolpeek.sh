#!/usr/bin/env bash
# SpoolPeek.exe on Windows (under Wine): the exact console bytes and the exit code with no argument and
# with a printer nobody has. Standard output is in the runtime's text mode there, so every line feed the
# tool prints reaches the console as CR LF.
# Usage: spoolpeek.sh SPOOLPEEK_EXE
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)

banner='\n\n SpoolPeek: asks the print spooler whether a printer is ready or paused.'
banner+='\n Report problems to the SpoolPeek maintainers, with the command line used.'
banner+='\n -----------------------------------------------------'
usage='\n Usage: SpoolPeek.exe \\\\SERVER_NAME\\PRINTER_NAME or'
usage+='\n        SpoolPeek.exe PRINTER_NAME.'
usage+='\n Return: 0 - printer or server not exist;'
usage+='\n         1 - printer ready;'
usage+='\n         2 - printer paused;'
usage+='\n         3 - program or argument error.'
usage+='\n -----------------------------------------------------'

status=0
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

# check NAME EXPECTED_CODE EXPECTED_OUTPUT [ARGUMENT...]: the output as a printf format, with \n
# standing for the line feed the tool prints (CR LF on the console).
check() {
  local name=$1 code=$2 expected=${3//'\n'/'\r\n'}
  shift 3
  # No console input: the key wait after the usage ends at once.
  timeout 120 "$here/wine.sh" "$exe" "$@" </dev/null >"$out" 2>"$err"
  local got=$?
  if [ "$got" -ne "$code" ]; then
    echo "$name: exit code $got, expected $code"
    status=1
  fi
  if ! cmp -s "$out" <(printf "$expected"); then
    echo "$name: console bytes differ (expected, then got):"
    printf "$expected" | od -c | tail -n 5
    od -c "$out" | tail -n 5
    status=1
  fi
  if [ -s "$err" ]; then
    echo "$name: unexpected output on standard error:"
    cat "$err"
    status=1
  fi
}

check "no argument" 3 "$banner$usage\n Program returned 3."
check "unknown printer" 0 "$banner\n Program returned 0." "No Such Printer 4711"
check "argument of 256 bytes" 3 "$banner\n Program returned 3." "$(printf 'x%.0s' $(seq 256))"
check "further arguments ignored" 0 "$banner\n Program returned 0." "No Such Printer" "another"
[ $status -eq 0 ] && echo "SpoolPeek.exe: console bytes and exit codes as expected"
exit $status
