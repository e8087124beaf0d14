#!/usr/bin/env bash
# On demand, under Wine: getServicesList of KXWindows.dll, called through the JNI host, as the
# number of services in Wine's service manager grows (bench/services_bench.cpp). Builds
# services_bench in the Windows presets' own build folders and runs it in their Wine prefix
# (build/wine). The extra services (KXBenchSvc...) are removed when the program ends, and
# once more by this script whatever way the program ended.
# bash bench/services.sh [x64] [x86] (default x64).
# KX_BENCH_PASSES (default 5) passes over the steps, upwards and downwards in turn, with
# KX_BENCH_ROUNDS (default 4) rounds of KX_BENCH_CALLS (default 5) calls at each step in each;
# KX_BENCH_SERVICES (default "0 100 200 400") the extra services at each step.
# The x86 run gets KX_BENCH_X86_SECONDS (default 900) and, when it does not finish, says so; the
# services it left are removed by the 64-bit build. (Under qemu-user older than 8, which setup
# no longer installs, service manager calls crashed or stalled 32-bit programs.)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
prefix=$root/build/wine
passes=${KX_BENCH_PASSES:-5}
rounds=${KX_BENCH_ROUNDS:-4}
calls=${KX_BENCH_CALLS:-5}
read -r -a steps <<<"${KX_BENCH_SERVICES:-0 100 200 400}"

build() {
  cmake --preset "windows-$1" >/dev/null
  cmake --build --preset "windows-$1" --target services_bench >/dev/null
}
run() {
  local arch=$1; shift
  (cd "build/windows-$arch/bin" && "$root/scripts/wine-run" "$prefix" "$arch" ./services_bench.exe "$@")
}

# The 64-bit build removes what any run left, the 32-bit one's included.
build x64
trap 'run x64 --remove' EXIT
scripts/wine-run "$prefix" x64 --up >/dev/null
for arch in "${@:-x64}"; do
  [ "$arch" = x64 ] || build "$arch"
  echo "== windows-$arch under $(wine --version 2>/dev/null || echo Wine)"
  if [ "$arch" = x86 ]; then
    limit=${KX_BENCH_X86_SECONDS:-900}
    status=0
    timeout --kill-after=30 "$limit" bash -c "$(declare -f run); root=$root prefix=$prefix run x86 $passes $rounds $calls ${steps[*]}" ||
      status=$?
    if [ $status -ne 0 ]; then
      if [ $status -eq 124 ] || [ $status -eq 137 ]; then
        echo "NOT MEASURED on x86: the program did not finish within $limit s (status $status)."
      else
        echo "NOT MEASURED on x86: the program failed (status $status)."
      fi
      echo "Where 32-bit Wine runs through qemu-user, scripts/setup.sh must have installed qemu-user 8 or newer."
    fi
  else
    run "$arch" "$passes" "$rounds" "$calls" "${steps[@]}"
  fi
done
