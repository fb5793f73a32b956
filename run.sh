#!/usr/bin/env bash
# Sets up what is missing on a Debian machine, builds the library and SpoolPeek (only those: ./test.sh builds
# everything), and runs SpoolPeek with the given arguments.
# Usage: ./run.sh [PRINTER_NAME]
#
# When no CUPS scheduler is reachable (by libcups' own rules: CUPS_SERVER, client.conf, the local
# scheduler), it starts the project's private demo scheduler on loopback with the queues "ready" and
# "paused", says so on standard error, runs SpoolPeek against it (the printer named, or each demo queue
# in turn when none is named, with the exit code of each) and stops it again.
source "$(dirname "$0")/scripts/setup.sh"
spoolpeek_install "${spoolpeek_packages[@]}"
spoolpeek_build plain -- --target tavutils SpoolPeek >&2

spoolpeek=$spoolpeek_root/build/SpoolPeek
scheduler=$spoolpeek_root/tests/support/cups_scheduler.sh

# True when libcups finds a scheduler that answers. (lpstat's answer is read in the C locale.)
scheduler_reachable() {
  LC_ALL=C timeout 15 lpstat -r 2>/dev/null | grep -qx "scheduler is running"
}

set +e
if scheduler_reachable; then
  "$spoolpeek" "$@"
  code=$?
  echo >&2
  exit $code
fi

state=$(mktemp -d "${TMPDIR:-/tmp}/spoolpeek-demo.XXXXXX")
trap 'bash "$scheduler" stop "$state"' EXIT
echo "run.sh: no CUPS scheduler is reachable; starting the demo scheduler (queues \"ready\" and \"paused\")" >&2
if ! bash "$scheduler" start "$state" --demo --owner $$; then
  echo "run.sh: the demo scheduler did not start" >&2
  exit 1
fi
export "$(cat "$state/env")"
echo "run.sh: demo scheduler at $CUPS_SERVER" >&2

if [ $# -gt 0 ]; then
  "$spoolpeek" "$@"
  code=$?
  echo >&2
  echo "run.sh: SpoolPeek $1 -> exit code $code" >&2
else
  code=0
  for queue in ready paused; do
    "$spoolpeek" "$queue"
    result=$?
    echo >&2
    echo "run.sh: SpoolPeek $queue -> exit code $result" >&2
  done
fi
echo "run.sh: stopping the demo scheduler" >&2
exit $code
