#!/usr/bin/env bash
# The installed check_printer follows the plugin rules on its command line: -h and --help give the full help
# with every state, -V and --version the version, both with exit code 0; every usage error is UNKNOWN with one
# line; the option forms (-t15, --timeout=15, -t 15, --) are read alike; a time limit below the floor is
# raised to it; and with no scheduler to reach it answers UNKNOWN, or CRITICAL with -u critical, at once.
# (The states of real queues: tests/e2e/check_printer_test.cpp; under engines: monitoring_engine.sh.)
# Usage: check_printer.sh BUILD_DIR PROGRAMDIR
source "$(dirname "$0")/common.sh"
build=$1 programdir=$2
stage=$(stage_install "$build" /usr)
plugin=$stage/usr/$programdir/check_printer
file -b "$plugin" | grep -q '^ELF .* executable' || fail "check_printer is not a program: $(file -b "$plugin")"

check() { # EXPECTED_STATE EXPECTED_LINE ARGS...
  local want=$1 line=$2 out code
  shift 2
  set +e
  out=$(timeout 30 "$plugin" "$@" </dev/null 2>&1)
  code=$?
  set -e
  [ $code -eq "$want" ] || fail "arguments '$*': state $code, not $want (output: $out)"
  [ "$out" = "$line" ] || fail "arguments '$*': output '$out', not '$line'"
}

usage="usage: check_printer [-t SECONDS] [-w RANGE] [-c RANGE] [-u unknown|critical] PRINTER... | -H SERVER QUEUE..."
unknown="PRINTER UNKNOWN - "
# common.sh points CUPS_SERVER at 127.0.0.1:1, where nothing listens.
down="${unknown}local print server cannot be reached"

check 0 "check_printer (SpoolPeek $(sed -n '1s/^spoolpeek (\([^)]*\)).*/\1/p' "$(dirname "$0")/../../cmake/debian/changelog"))" -V
check 0 "$("$plugin" -V)" --version
help=$("$plugin" --help)
[ "$("$plugin" -h)" = "$help" ] || fail "-h and --help differ"
for state in "OK        ready" "WARNING   paused (alone)" "CRITICAL  error, paper jam" "UNKNOWN   status unknown" \
             "CRITICAL  no such printer" "UNKNOWN   print server cannot be reached"; do
  grep -qF "$state" <<<"$help" || fail "--help does not list '$state'"
done

check 3 "$down" Office
check 3 "$down" -t15 Office
check 3 "$down" --timeout=15 Office
check 3 "$down" -t 1 Office
check 3 "$down" -w 5 -c 10: Office
check 3 "$down" -w @0:3 -c '~:20' Office
check 3 "$down" -w 1.5 Office
check 2 "PRINTER CRITICAL - local print server cannot be reached" -u critical Office
check 2 "PRINTER CRITICAL - local print server cannot be reached" --unreachable=critical Office
check 3 "PRINTER UNKNOWN - print server 127.0.0.1:1 cannot be reached" '\\127.0.0.1:1\Office'
check 3 "PRINTER UNKNOWN - 3 queues on 127.0.0.1:1: print server 127.0.0.1:1 cannot be reached (3 queues not checked)" \
  -H 127.0.0.1:1 Office Lab Hall
check 3 "PRINTER UNKNOWN - 2 queues: local print server cannot be reached (2 queues not checked)" Office Lab
# A name that looks like an option, after --; control characters and the bar are left out of the line.
check 3 "$down" -- -x
check 3 "PRINTER UNKNOWN - 2 queues: local print server cannot be reached (2 queues not checked)" \
  Office $'La\nb|x'

for args in "" "-t" "-t 0" "-t 1x" "-t -5" "-w" "-w x" "-w 10:5" "-c 5:x" "-c @" "-u" "-u warning" "-q Office" \
            "--quiet Office" "-H" "-H srv" "--help=x" "-t 15" "-H a\\b Office"; do
  set +e
  out=$(timeout 30 "$plugin" $args </dev/null 2>&1)
  code=$?
  set -e
  [ $code -eq 3 ] || fail "'$args': state $code, not 3 (output: $out)"
  [[ $out == "$unknown"*"; $usage" ]] || fail "'$args': output '$out'"
  [ "$(wc -l <<<"$out")" -eq 1 ] || fail "'$args': more than one line: $out"
done
check 3 "${unknown}no printer named; $usage"
check 3 "${unknown}the time limit is a whole number of seconds, not 1x; $usage" -t 1x Office
check 3 "${unknown}not a range: 10:5; $usage" -w 10:5 Office
check 3 "${unknown}an empty printer name; $usage" ''
echo "check_printer OK"
