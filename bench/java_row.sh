# Sourced by the benchmark drivers: runs one row of kx.bench.Bench in a JVM of its own, with
# the libraries of the given folder, and prints what it reports.
#   bench_java_row <library folder> <row> <milliseconds>
bench_java_row() {
  local build=build/linux-bench
  java -XX:+UseSerialGC -XX:-UsePerfData -Djava.library.path="$1" -Djna.library.path="$1" \
    -cp "$build/bench/classes:$build/java/classes:/usr/share/java/jna.jar" kx.bench.Bench "$2" "$3"
}
