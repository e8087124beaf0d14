# Sourced by the benchmark drivers (run.sh, compare.sh).

# Runs one row of kx.bench.Bench in a JVM of its own, with the libraries of the given folder,
# and prints what it reports.
#   bench_java_row <library folder> <row> <milliseconds>
bench_java_row() {
  local build=build/linux-bench
  java -XX:+UseSerialGC -XX:-UsePerfData -Djava.library.path="$1" -Djna.library.path="$1" \
    -cp "$build/bench/classes:$build/java/classes:/usr/share/java/jna.jar" kx.bench.Bench "$2" "$3"
}

# Prints the machine a table was measured on, with its load (on a shared machine, a figure
# taken under others' load says so).
bench_machine() {
  local cpu jvm
  cpu=$(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1)
  jvm=$(java -version 2>&1 | head -1)
  echo "Machine: $cpu, $(nproc) cores, Linux $(uname -r), $jvm; load average $(cut -d' ' -f1-3 /proc/loadavg)"
}
