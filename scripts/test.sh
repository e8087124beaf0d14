#!/usr/bin/env bash
# Builds and runs every test of every preset, then prints one summary line
# "N passed, M failed[, K skipped][, J not run]". KX_PRESETS narrows the presets (e.g. "linux windows-x64").
# Build logs go to build/<preset>.log.
set -uo pipefail
cd "$(dirname "$0")/.."
mkdir -p build
failed=()
if ! bash scripts/setup.sh; then
  echo "setup failed: what it could not install is tested as far as it can be, and counted as a failure"
  failed+=(setup)
fi

presets=(${KX_PRESETS:-linux windows-x64 windows-x86})
jobs=${KX_JOBS:-$(nproc)}
status=0
timings=()
for preset in "${presets[@]}"; do
  start=$(date +%s)
  echo "=== $preset"
  build=build/$preset
  log=build/$preset.log
  rm -rf "$build/test-results" "$build/ctest-junit.xml"
  if cmake --preset "$preset" >"$log" 2>&1 && cmake --build --preset "$preset" -j "$jobs" >>"$log" 2>&1; then
    ctest --preset "$preset" --output-junit ctest-junit.xml || status=1
  else
    echo "$preset: build failed ($log):"; tail -40 "$log"
    status=1
  fi
  timings+=("$preset $(( $(date +%s) - start ))s")
done
echo "=== durations: ${timings[*]}"
python3 scripts/summary.py "${presets[@]/#/build/}" ${failed[@]:+--failed "${failed[@]}"} || status=1
exit $status
