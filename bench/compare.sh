#!/usr/bin/env bash
# On demand: KXMedia as built from another commit ("before", main by default) against the
# working tree's ("after"), side by side in one run, in the real JVM on Linux:
#
#   bash bench/compare.sh [commit]
#
# The commit's sources are exported to build/bench-before/<commit>/ and built there in its own
# linux-bench preset; the working tree builds its linux-bench preset. Each row (a method of
# each family, one thread, and the plain getter beside a second thread on the same matrix and
# on another) is measured by this tree's kx.bench.Bench in processes of its own, each loading
# the KXMedia of one side (both with the working tree's stand-in engine); every fork measures
# each row on both sides back to back, the side that goes first alternating, so that a spell
# of load on the machine falls on both.
# KX_BENCH_FORKS (default 5) and KX_BENCH_MILLIS (per process, default 100) set the effort.
# The table (the median of the forks per side, their spread, and after/before) is also
# written to build/linux-bench/compare-table.md.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh
base=${1:-main}
forks=${KX_BENCH_FORKS:-5}
millis=${KX_BENCH_MILLIS:-100}
commit=$(git rev-parse --short "$base^{commit}")
before_src=build/bench-before/$commit
if [[ ! -f $before_src/CMakePresets.json ]]; then
  rm -rf "$before_src"
  mkdir -p "$before_src"
  git archive "$commit" | tar -x -C "$before_src"
fi
echo "building $commit (before) and the working tree (after)..." >&2
(cd "$before_src" && cmake --preset linux-bench >/dev/null && cmake --build --preset linux-bench -j 2 >/dev/null)
cmake --preset linux-bench >/dev/null
cmake --build --preset linux-bench -j 2 >/dev/null
after=build/linux-bench
# Both sides call the working tree's stand-in engine, so that the rows compare KXMedia alone:
# the stand-in changes with the tests' needs (its per-call bookkeeping is not the library's).
before_libraries=$after/compare-before
rm -rf "$before_libraries"
mkdir -p "$before_libraries"
cp "$before_src/build/linux-bench/bin/libKXMedia.so" "$before_libraries/"
cp "$after/bin/libOndrix.so" "$after/bin/libKXBench.so" "$before_libraries/"
declare -A libraries=([before]=$before_libraries [after]=$after/bin)

rows=(kx.plain kx.cell kx.float kx.text kx.pair kx.start kx.failure kx.plain.same kx.plain.apart)
results=$after/compare-results.tsv
: >"$results"
start=$(date +%s)
for fork in $(seq "$forks"); do
  echo "fork $fork of $forks..." >&2
  sides=(before after)
  ((fork % 2 == 0)) && sides=(after before)
  for row in "${rows[@]}"; do
    for side in "${sides[@]}"; do
      printf '%s\t%s\t%s\n' "$side" "$row" "$(bench_java_row "${libraries[$side]}" "$row" "$millis")" >>"$results"
    done
  done
done

bench_machine
echo "before: $commit; after: the working tree ($(git rev-parse --short HEAD)$(git diff --quiet HEAD || echo ', changed')); both sides with the working tree's stand-in engine"
echo "$forks forks x 5 rounds per row and side, $millis ms per process, $(($(date +%s) - start)) s in all; thread CPU time"
python3 bench/compare_table.py "$results" | tee "$after/compare-table.md"
