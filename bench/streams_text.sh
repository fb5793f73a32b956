#!/usr/bin/env bash
# The layer's text-mode streams against the C library's streams on the same file (see streams_text.cpp).
# Usage: bench/streams_text.sh [BUILD_DIR] [LINES] [ROUNDS]   (streams_text must be built in BUILD_DIR)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/streams-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

program=$build/bench/streams_text
[ -x "$program" ] || { echo "no $program: build first (cmake --build build)" >&2; exit 1; }
TAVUTILS_PREFIX="$work/prefix" "$program" "$work" "${2:-1000000}" "${3:-5}"
