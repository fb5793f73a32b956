#!/usr/bin/env bash
# The layer's text-mode streams against the C library's streams on the same file (see streams_text.cpp).
# Usage: bench/streams_text.sh [BUILD_DIR] [LINES] [ROUNDS]   (the library must be built in BUILD_DIR)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/streams-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

c++ -O2 -std=c++17 -I "$here/../platform/include" -I "$here/../lib/include" "$here/streams_text.cpp" \
  -L "$build" -ltavutils -Wl,-rpath,"$build" -o "$work/streams_text"
TAVUTILS_PREFIX="$work/prefix" "$work/streams_text" "$work" "${2:-1000000}" "${3:-5}"
