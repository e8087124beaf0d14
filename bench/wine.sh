#!/usr/bin/env bash
# On demand, under Wine: readRegisterKeyValue of KXWindows.dll, called through the JNI host,
# next to the registry calls it makes done by hand on the same key. Builds registry_bench in
# the Windows presets' own build folders and runs it in their Wine prefix (build/wine).
# bash bench/wine.sh [x64] [x86] (default x64; x86 is slow where it runs through qemu-user).
# KX_BENCH_ROUNDS (default 30) rounds of KX_BENCH_CALLS (default 50) calls each.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
prefix=$root/build/wine
for arch in "${@:-x64}"; do
  preset=windows-$arch
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target registry_bench >/dev/null
  scripts/wine-run "$prefix" "$arch" --up >/dev/null
  echo "== $preset under $(wine --version 2>/dev/null || echo Wine)"
  (cd "build/$preset/bin" && "$root/scripts/wine-run" "$prefix" "$arch" ./registry_bench.exe \
    "${KX_BENCH_ROUNDS:-30}" "${KX_BENCH_CALLS:-50}")
done
