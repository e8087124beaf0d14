#!/usr/bin/env bash
# Builds and runs every test of every preset, then prints one summary line
# "N passed, M failed[, K skipped][, J not run]". KX_PRESETS narrows the presets (e.g. "linux windows-x64").
# Build logs go to build/<preset>.log.
#
# The presets' steps overlap where the two cores allow: the Windows part of the setup and the
# Wine prefix are made while the first preset compiles, and each preset compiles while the one
# before runs its tests. What runs beside tests runs at a lower priority (nice), so that tests
# keep the cores they need and the build takes what they leave idle (Wine's waits, the JVM's
# start, the service tests' pauses). The durations line gives each preset's time from the start
# of its build to the end of its tests (so the overlapped parts count in two presets) and then
# the whole run's.
set -uo pipefail
cd "$(dirname "$0")/.."
mkdir -p build
run_start=$(date +%s)
failed=()
presets=(${KX_PRESETS:-linux windows-x64 windows-x86})
jobs=${KX_JOBS:-$(nproc)}
background="nice -n 10"

if ! bash scripts/setup.sh base; then
  echo "setup failed: what it could not install is tested as far as it can be, and counted as a failure"
  failed+=(setup)
fi

# The Windows part of the setup (the cross compilers, Wine, qemu-user: most of a fresh machine's
# installation), then Wine's prefix, which both Windows presets share (the build's wine-run
# reads it as build/wine), run beside the first preset's build; a Windows build waits for the
# setup's status in build/setup-windows.status, its tests for the prefix.
windows_maker=""
rm -f build/setup-windows.status
for preset in "${presets[@]}"; do
  if [[ $preset == windows-* ]]; then
    (
      renice -n 10 -p $BASHPID >/dev/null  # as a preset's build: below the tests and the foreground build
      bash scripts/setup.sh windows >build/setup-windows.log 2>&1
      echo $? >build/setup-windows.status
      bash scripts/wine-run "$PWD/build/wine" x64 --create >build/wine-prefix.log 2>&1
    ) &
    windows_maker=$!
    break
  fi
done
windows_setup_checked=""
# await_windows_setup: waits for the Windows part of the setup, once, and shows its output.
await_windows_setup() {
  [ -n "$windows_maker" ] && [ -z "$windows_setup_checked" ] || return 0
  windows_setup_checked=1
  while [ ! -s build/setup-windows.status ] && kill -0 "$windows_maker" 2>/dev/null; do sleep 1; done
  cat build/setup-windows.log
  if [ "$(cat build/setup-windows.status 2>/dev/null)" != 0 ]; then
    echo "setup failed (its Windows part): what it could not install is tested as far as it can be, and counted as a failure"
    failed+=(setup)
  fi
}

# build_preset PRESET [PRIORITY...]: configures and builds PRESET into build/PRESET, its log in
# build/PRESET.log; the status goes to build/PRESET.built.
build_preset() {
  local preset=$1 status=0; shift
  local log=build/$preset.log
  rm -f "build/$preset.built" "build/$preset.built-at"
  "$@" cmake --preset "$preset" >"$log" 2>&1 && "$@" cmake --build --preset "$preset" -j "$jobs" >>"$log" 2>&1 \
    || status=1
  date +%s >"build/$preset.built-at"
  echo $status >"build/$preset.built"
}

# unnice PID: PID and its descendants back to the normal priority once nothing of ours runs
# beside them (lowering a niceness needs root; elsewhere they stay as they are).
unnice() {
  local child
  renice -n 0 -p "$1" >/dev/null 2>&1 || true
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do unnice "$child"; done
}

status=0
timings=()
declare -A started
builder=""
for index in "${!presets[@]}"; do
  preset=${presets[$index]}
  if [ -z "$builder" ]; then
    [[ $preset == windows-* ]] && await_windows_setup
    started[$preset]=$(date +%s)
    build_preset "$preset"
  else
    wait "$builder"
  fi
  next=${presets[$((index + 1))]:-}
  builder=""
  if [ -n "$next" ]; then
    [[ $next == windows-* ]] && await_windows_setup
    started[$next]=$(date +%s)
    build_preset "$next" $background &
    builder=$!
  fi
  echo "=== $preset (built in $(( $(cat "build/$preset.built-at") - ${started[$preset]} ))s)"
  build=build/$preset
  rm -rf "$build/test-results" "$build/ctest-junit.xml"
  if [ "$(cat "build/$preset.built")" = 0 ]; then
    # The Windows tests wait for the prefix: it is made at the normal priority from then on.
    [[ $preset == windows-* && -n $windows_maker ]] && unnice "$windows_maker"
    ctest --preset "$preset" --output-junit ctest-junit.xml || status=1
  else
    echo "$preset: build failed (build/$preset.log):"; tail -40 "build/$preset.log"
    status=1
  fi
  [ -n "$builder" ] && unnice "$builder"
  timings+=("$preset $(( $(date +%s) - ${started[$preset]} ))s")
done
wait  # the Windows setup and prefix, were no Windows test left to wait for them
echo "=== durations: ${timings[*]}; whole run $(( $(date +%s) - run_start ))s"
python3 scripts/summary.py "${presets[@]/#/build/}" ${failed[@]:+--failed "${failed[@]}"} || status=1
exit $status
