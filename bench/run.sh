#!/usr/bin/env bash
# On demand: builds the linux-bench preset (optimised, no sanitizers) and prints one table of
# what each call costs next to its floor and its peers. Every figure comes from a process of
# its own (bench/kx/bench/Bench.java, bench/engine_loop.cpp) that warms up and then reports
# the median of five timed rounds; each row is measured in several such processes, forks
# interleaved across the rows, and the table gives the median and the spread of the forks.
# KX_BENCH_FORKS (default 3) and KX_BENCH_MILLIS (per process, default 100) set the effort.
# The table is also written to build/linux-bench/bench-table.md, and drawn as a PNG bar chart
# (bench/chart.py) to build/linux-bench/bench-chart.png.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh
forks=${KX_BENCH_FORKS:-3}
millis=${KX_BENCH_MILLIS:-100}
build=build/linux-bench
cmake --preset linux-bench >/dev/null
cmake --build --preset linux-bench >/dev/null

# Each engine operation from C is measured just before the rows that call it, so that a spell
# of load on the machine falls on the operation and its calls alike.
engine_ops=(plain cell float text pair start failure)
rows=(jni.empty engine.lock jni.lock jni.add jni.addsub jni.findclass jni.findclass.kept jni.lookups)
# A hand-written floor and KXMedia's row in one process, their rounds taken in turn: the
# processes of a virtual machine fall into faster and slower modes, which would otherwise
# land on one side of the ratio only.
for op in "${engine_ops[@]}"; do rows+=(engine.$op hand.$op+kx.$op); done
for op in plain cell float text pair start; do rows+=(engine.$op jna.direct.$op jna.interface.$op); done
for length in 10 1000 100000; do rows+=(str.in.ours.$length str.out.ours.$length); done
rows+=(raise.ours raise.thrownew)
rows+=(engine.cells.one engine.cells.same engine.cells.apart engine.cells.packed)

results=$build/bench-results.tsv
: >"$results"
start=$(date +%s)
for fork in $(seq "$forks"); do
  echo "fork $fork of $forks..." >&2
  for row in "${rows[@]}"; do
    if [[ $row == engine.* ]]; then
      printf '%s\t%s\t\n' "$row" "$("$build/bin/engine_loop" "${row#engine.}" "$millis")" >>"$results"
    elif [[ $row == *+* ]]; then
      bench_java_row "$build/bin" "$row" "$millis" >>"$results"
    else
      printf '%s\t%s\n' "$row" "$(bench_java_row "$build/bin" "$row" "$millis")" >>"$results"
    fi
  done
done

bench_machine
echo "$forks forks x 5 rounds per row, $millis ms per process, $(( $(date +%s) - start )) s in all; thread CPU time"
python3 bench/table.py "$results" | tee "$build/bench-table.md"
# The same medians as a bar chart (log scale), beside the table.
python3 bench/chart.py "$results" "$build/bench-chart.png"
echo "Table: $build/bench-table.md, chart: $build/bench-chart.png" >&2
