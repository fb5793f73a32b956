#!/usr/bin/env bash
# Sets up what is missing on a Debian machine, builds, and runs SpoolPeek with the given arguments.
# Usage: ./run.sh [PRINTER_NAME]
source "$(dirname "$0")/scripts/setup.sh"
spoolpeek_install "${spoolpeek_packages[@]}"
spoolpeek_build "$spoolpeek_root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2

set +e
"$spoolpeek_root/build/SpoolPeek" "$@"
code=$?
echo >&2
exit $code
