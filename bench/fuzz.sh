#!/usr/bin/env bash
# The longer fuzz run: builds the fuzz targets with clang in build-fuzz/ and runs each one for SECONDS
# (default 300), all at once, on its corpus from tests/fuzz/corpus/. New inputs stay in
# build-fuzz/work/TARGET/found (copy the interesting ones into the corpus); an input that breaks a target
# is left in build-fuzz/work/TARGET/crashes and the run ends with a failure.
#   bench/fuzz.sh [SECONDS] [TARGET ...]
source "$(dirname "$0")/../scripts/setup.sh"
spoolpeek_install "${spoolpeek_packages[@]}"

seconds=${1:-300}
shift || true
build="$spoolpeek_root/build-fuzz"
cmake -S "$spoolpeek_root/tests/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$spoolpeek_root"/tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
pids=()
for target in "${targets[@]}"; do
  "$spoolpeek_root/tests/fuzz/run.sh" "$build/$target" "$spoolpeek_root/tests/fuzz/corpus/$target" \
    "$build/work/$target" "$seconds" >"$build/$target.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "${targets[$i]}: $(grep -o 'stat::number_of_executed_units: [0-9]*' "$build/${targets[$i]}.log" | cut -d' ' -f2) runs, no finding"
  else
    echo "${targets[$i]}: FINDING, see $build/${targets[$i]}.log and $build/work/${targets[$i]}/crashes/"
    status=1
  fi
done
exit $status
