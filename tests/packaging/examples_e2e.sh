#!/usr/bin/env bash
# The examples against the private scheduler, as a user runs them after installing: printer_gate built with
# pkg-config's flags against a staged installation, and print_when_ready.sh running the staged SpoolPeek
# through its link in bin, on a ready, a paused and a missing queue. The queues are this test's own, so
# tests running at the same time never see its jobs or its state changes.
# Usage: examples_e2e.sh BUILD_DIR SOURCE_DIR LIBDIR SCHEDULER_DIR
source "$(dirname "$0")/common.sh"
build=$1 source_dir=$2 libdir=$3 scheduler=$4

[ -r "$scheduler/env" ] || fail "no private scheduler runs: $scheduler/env is missing"
CUPS_SERVER=$(sed -n 's/^CUPS_SERVER=//p' "$scheduler/env")
export CUPS_SERVER
export PATH=$PATH:/usr/sbin:/sbin

ready=examples-$$-ready
paused=examples-$$-paused
trap 'lpadmin -x "$ready" 2>/dev/null; lpadmin -x "$paused" 2>/dev/null; rm -rf "$packaging_temp"' EXIT
lpadmin -p "$ready" -E -v file:///dev/null || fail "lpadmin cannot make the queue $ready"
lpadmin -p "$paused" -E -v file:///dev/null || fail "lpadmin cannot make the queue $paused"
cupsdisable "$paused" || fail "cupsdisable $paused failed"

stage=$(stage_install "$build" /usr)
root=$stage/usr
work=$(make_temp)
export PKG_CONFIG_PATH=$root/$libdir/pkgconfig PKG_CONFIG_LIBDIR=$root/$libdir/pkgconfig PKG_CONFIG_SYSROOT_DIR=$stage
read -r -a flags <<<"$(pkg-config --cflags --libs tavutils)"
cc -o "$work/printer_gate" "$source_dir/examples/printer_gate.c" "${flags[@]}" || fail "printer_gate does not build"
export LD_LIBRARY_PATH=$root/$libdir

run() { # EXPECTED_CODE EXPECTED_OUTPUT COMMAND... (an expected output of "-" is not compared)
  local want=$1 line=$2
  shift 2
  set +e
  out=$("$@" </dev/null 2>&1)
  code=$?
  set -e
  [ $code -eq "$want" ] || fail "$*: exit code $code, not $want (output: $out)"
  [ "$line" = - ] || [ "$out" = "$line" ] || fail "$*: output '$out', not '$line'"
}

gate=$work/printer_gate
run 0 "$ready: ready" "$gate" "$ready"
run 1 "$paused: paused" "$gate" "$paused"
run 2 "examples-$$-none: no such printer or server" "$gate" "examples-$$-none"
network="\\\\$CUPS_SERVER\\$ready"
run 0 "$network: ready" "$gate" "$network"
# Waiting: the queue is resumed while printer_gate asks once a second.
(sleep 1 && cupsenable "$paused") &
run 0 "$paused: ready" "$gate" "$paused" 10
wait
cupsdisable "$paused"

export SPOOLPEEK=$root/bin/SpoolPeek
script=$source_dir/examples/print_when_ready.sh
printf 'page\n' >"$work/page.txt"
run 0 - "$script" "$ready" "$work/page.txt"
[[ $out == "request id is $ready-"* ]] || fail "lp did not take the job on the ready queue: $out"
run 1 "$paused is paused; $work/page.txt was not printed" "$script" "$paused" "$work/page.txt"
[ -z "$(lpstat -o "$paused")" ] || fail "a job reached the paused queue: $(lpstat -o "$paused")"
run 2 "no printer or scheduler answers for examples-$$-none; $work/page.txt was not printed" \
  "$script" "examples-$$-none" "$work/page.txt"
echo "examples against the scheduler OK"
