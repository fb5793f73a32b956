#!/usr/bin/env bash
# Sets up what is missing on a Debian machine, builds, and runs every test suite through CTest: once in
# the normal build (build/), once under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/),
# and the portable ones once more in the Windows build (build-windows/) under Wine.
#
# The native stages need their packages (scripts/setup.sh installs them, as root or through sudo). Without the
# Windows stage's packages (MinGW-w64 and Wine) and no way to install them, the native stages still run and the
# run says, at its start and its end, that it skipped the Windows stage and why; under CI (CI set) a stage that
# cannot run fails the run.
source "$(dirname "$0")/scripts/setup.sh"
spoolpeek_install "${spoolpeek_packages[@]}" "${spoolpeek_test_packages[@]}"
windows_skipped=""
if ! spoolpeek_try_install "${spoolpeek_windows_packages[@]}"; then
  missing=$(spoolpeek_missing_packages "${spoolpeek_windows_packages[@]}" | tr '\n' ' ')
  windows_skipped="the Windows stage (build-windows/, under Wine) was skipped: the packages ${missing}are missing"
  windows_skipped+=" and could not be installed (no root, no sudo without a password)"
  echo "test.sh: $windows_skipped" >&2
fi

jobs=$(nproc)
status=0
# The stages are the presets of CMakePresets.json. Every test has one chance, but those labelled "retry"
# (tests/CMakeLists.txt says which and why): they run on their own afterwards (the *-retried test presets),
# and fail the run only when they fail twice in a row.
spoolpeek_build plain
(cd "$spoolpeek_root" && ctest --preset plain -j "$jobs" && ctest --preset plain-retried) || status=1

spoolpeek_build sanitizer
(cd "$spoolpeek_root" && ctest --preset sanitizer -j "$jobs" && ctest --preset sanitizer-retried) || status=1

# Windows: cross-built with MinGW-w64 (build-windows/), the portable suites, the export table and
# SpoolPeek.exe's console run under Wine in a temporary prefix, without a display.
if [ -z "$windows_skipped" ]; then
  spoolpeek_build windows
  "$spoolpeek_root/tests/windows/run.sh" "$spoolpeek_root/build-windows" || status=1
elif [ -n "${CI:-}" ]; then
  echo "test.sh: FAILED under CI: $windows_skipped" >&2
  status=1
else
  echo "test.sh: the native stages ran; $windows_skipped" >&2
fi

exit $status
