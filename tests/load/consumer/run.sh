#!/usr/bin/env bash
# A consumer of the Maven artifact in REPOSITORY: compiled and run against its jar on the class
# path and on the module path, and built by Maven offline from the repository where Debian's
# Maven and its compiler plugin are installed.
#   run.sh REPOSITORY VERSION ARCHITECTURE JDK_BIN WORK
set -euo pipefail
repository=$1 version=$2 arch=$3 jdk=$4 work=$5
here=$(cd "$(dirname "$0")" && pwd)
jar=$repository/kx/util/kx-native-api/$version/kx-native-api-$version.jar
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAILED: $*"; exit 1; }
expect() {  # expect OUTPUT_FILE TEXT...
  local file=$1; shift
  for text in "$@"; do grep -qF -- "$text" "$file" || { head -40 "$file"; fail "no '$text' in $file"; }; done
}
listed=(
  "list: version $version"
  "list: $arch/KXWindows.dll"
  "list: $arch/KXMedia.dll"
  "native methods: 89"
  "not loaded: KXWindows.dll and KXMedia.dll are Windows DLLs; this JVM runs on Linux"
)

echo "== the jar's manifest, notices and module name"
unzip -p "$jar" META-INF/MANIFEST.MF >"$work/manifest"
expect "$work/manifest" "Automatic-Module-Name: kx.nativeapi" "Main-Class: kx.util.check.Main" \
  "Implementation-Version: $version"
unzip -p "$jar" META-INF/THIRD-PARTY-NOTICES.txt >"$work/notices"
expect "$work/notices" "libstdc++.a" "libwinpthread.a" "GCC RUNTIME LIBRARY EXCEPTION" \
  "Files: mingw-w64-libraries/winpthreads/*"
"$jdk/java" --module-path "$jar" --list-modules >"$work/modules" || { cat "$work/modules"; fail "--list-modules"; }
expect "$work/modules" "kx.nativeapi@$version file://"
"$jdk/jar" --describe-module --file "$jar" >"$work/describe"
expect "$work/describe" "kx.nativeapi@$version automatic" "contains kx.util.load" "contains kx.util.windows" \
  "contains kx.util.kxmedia"

echo "== class path"
"$jdk/javac" -Xlint:all -Werror -cp "$jar" -d "$work/plain" "$here/src/com/example/consumer/Consumer.java"
"$jdk/java" -cp "$work/plain:$jar" com.example.consumer.Consumer >"$work/plain.out" 2>&1 || { cat "$work/plain.out"; fail "class path run"; }
expect "$work/plain.out" "module: null" "${listed[@]}"

echo "== module path"
# Requiring an automatic module draws a lint warning by design; it is what such an application does.
"$jdk/javac" -Xlint:all,-requires-automatic -Werror --module-path "$jar" -d "$work/modular" \
  "$here/src/module-info.java" "$here/src/com/example/consumer/Consumer.java"
"$jdk/java" --module-path "$work/modular:$jar" -m com.example.consumer/com.example.consumer.Consumer \
  >"$work/modular.out" 2>&1 || { cat "$work/modular.out"; fail "module path run"; }
expect "$work/modular.out" "module: kx.nativeapi" "${listed[@]}"

echo "== Maven, offline, the artifact from the file repository"
# Debian's packaged plugins serve as the local repository; file: repositories stay reachable offline.
cp -rs /usr/share/maven-repo "$work/m2"
mvn -o -q -B -f "$here/pom.xml" -Dmaven.repo.local="$work/m2" -Daether.offline.protocols=file \
  -Dkx.repository="file://$(cd "$repository" && pwd)" -Dkx.version="$version" -Dkx.work="$work/maven" compile \
  >"$work/maven.log" 2>&1 || { tail -40 "$work/maven.log"; fail "Maven build"; }
"$jdk/java" --module-path "$work/maven/classes:$work/m2/kx/util/kx-native-api/$version/kx-native-api-$version.jar" \
  -m com.example.consumer/com.example.consumer.Consumer >"$work/maven.out" 2>&1 || { cat "$work/maven.out"; fail "Maven-built run"; }
expect "$work/maven.out" "module: kx.nativeapi" "${listed[@]}"
echo "passed"
