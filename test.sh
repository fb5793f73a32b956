#!/usr/bin/env bash
# Sets up what is missing on a Debian machine, builds, and runs every test suite through CTest: once in
# the normal build (build/) and once under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/).
source "$(dirname "$0")/scripts/setup.sh"
spoolpeek_install "${spoolpeek_packages[@]}"

jobs=$(nproc)
status=0

spoolpeek_build "$spoolpeek_root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$spoolpeek_root/build" && ctest --output-on-failure -j "$jobs") || status=1

spoolpeek_build "$spoolpeek_root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTAVUTILS_SANITIZE=ON
(cd "$spoolpeek_root/build-asan" &&
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure -j "$jobs") || status=1

exit $status
