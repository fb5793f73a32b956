#!/usr/bin/env bash
# check_printer turns SpoolPeek's exit codes into monitoring-plugin states, with one line of output, within its
# time limit. A stub SpoolPeek on PATH answers with the exit code the case asks for and records its arguments.
# Usage: check_printer.sh SOURCE_DIR
source "$(dirname "$0")/common.sh"
plugin=$1/examples/check_printer

stubs=$(make_temp)
cat >"$stubs/SpoolPeek" <<'STUB'
#!/bin/sh
printf '%s\n' "$#" "$@" >"$STUB_ARGS"
echo; echo " Program returned $STUB_EXIT."
[ "$STUB_EXIT" = hang ] && exec sleep 30
exit "$STUB_EXIT"
STUB
chmod +x "$stubs/SpoolPeek"
export STUB_ARGS=$stubs/args

# A PATH with the tools the plugin uses and no SpoolPeek at all.
tools=$(make_temp)
for t in sh timeout tr readlink dirname sleep printf; do ln -s "$(command -v "$t")" "$tools/$t"; done

check() { # EXIT_OF_STUB EXPECTED_STATE EXPECTED_LINE PATH ARGS...
  local stub=$1 want=$2 line=$3 path=$4
  shift 4
  set +e
  out=$(STUB_EXIT=$stub PATH=$path "$plugin" "$@" </dev/null 2>&1)
  code=$?
  set -e
  [ $code -eq "$want" ] || fail "stub exit $stub, arguments '$*': state $code, not $want (output: $out)"
  [ "$out" = "$line" ] || fail "stub exit $stub, arguments '$*': output '$out', not '$line'"
}

p=$stubs:$tools
check 1 0 "PRINTER OK - Office is ready" "$p" Office
check 2 1 "PRINTER WARNING - Office is paused" "$p" Office
check 0 2 "PRINTER CRITICAL - no such printer or server: Office" "$p" Office
check 3 3 "PRINTER UNKNOWN - SpoolPeek refused the printer name Office" "$p" Office
check 255 3 "PRINTER UNKNOWN - SpoolPeek ended with exit code 255 for Office" "$p" Office
check hang 3 "PRINTER UNKNOWN - no answer about Office within 1 seconds" "$p" -t 1 Office

# The name reaches SpoolPeek unchanged and alone; in the output line its control characters are left out.
check 1 0 'PRINTER OK - \\srv\Front Desk is ready' "$p" '\\srv\Front Desk'
[ "$(cat "$STUB_ARGS")" = $'1\n\\\\srv\\Front Desk' ] || fail "SpoolPeek got the arguments $(cat "$STUB_ARGS")"
check 2 1 "PRINTER WARNING - -x is paused" "$p" -- -x
check 1 0 "PRINTER OK - OfficeFAKE is ready" "$p" $'Office\nFAKE'

usage="PRINTER UNKNOWN - usage: check_printer [-t SECONDS] PRINTER"
check 1 3 "$usage" "$p"
check 1 3 "$usage" "$p" Office Second
check 1 3 "$usage" "$p" -t 0 Office
check 1 3 "$usage" "$p" -t 1x Office
check 1 3 "$usage" "$p" -q Office
check 1 3 "PRINTER UNKNOWN - SpoolPeek not found" "$tools" Office
SPOOLPEEK=$stubs/SpoolPeek check 2 1 "PRINTER WARNING - Office is paused" "$tools" Office
echo "check_printer OK"
