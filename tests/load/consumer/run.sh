#!/usr/bin/env bash
# A consumer of the Maven artifact in REPOSITORY: the jar's manifest, legal files and module;
# the consumer compiled for Java 8 and run on the class path, compiled as a module that requires
# kx.nativeapi and run on the module path, linked by jlink into a runtime image that runs, and
# built by Maven offline from the repository where Debian's Maven and its compiler plugin are
# installed, as the README's Maven lines show it, which run offline as they are written; and the
# README's Gradle lines run against a model of Gradle's blocks (Groovy DSL).
#   run.sh REPOSITORY VERSION ARCHITECTURE JDK_BIN WORK
set -euo pipefail
repository=$1 version=$2 arch=$3 jdk=$4 work=$5
here=$(cd "$(dirname "$0")" && pwd)
base=$repository/kx/util/kx-native-api/$version/kx-native-api-$version
jar=$base.jar
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAILED: $*"; exit 1; }
expect() {  # expect OUTPUT_FILE TEXT...
  local file=$1; shift
  for text in "$@"; do grep -qF -- "$text" "$file" || { head -40 "$file"; fail "no '$text' in $file"; }; done
}
refuse() {  # refuse OUTPUT_FILE TEXT...
  local file=$1; shift
  for text in "$@"; do ! grep -qF -- "$text" "$file" || { head -40 "$file"; fail "'$text' in $file"; }; done
}
listed=(
  "list: version $version"
  "list: $arch/KXWindows.dll"
  "list: $arch/KXMedia.dll"
  "native methods: 89"
  "supported: false"
  "not loaded: KXWindows.dll and KXMedia.dll are Windows DLLs; this JVM runs on Linux"
)

echo "== the jars' manifests, legal files and the module"
unzip -p "$jar" META-INF/MANIFEST.MF >"$work/manifest"
expect "$work/manifest" "Multi-Release: true" "Main-Class: kx.util.check.Main" "Implementation-Version: $version"
unzip -p "$jar" META-INF/THIRD-PARTY-NOTICES.txt >"$work/notices"
expect "$work/notices" "libstdc++.a" "libwinpthread.a" "GCC RUNTIME LIBRARY EXCEPTION" \
  "Files: mingw-w64-libraries/winpthreads/*"
for kind in "" -sources -javadoc; do
  unzip -p "$base$kind.jar" META-INF/LICENSE >"$work/license$kind"
  expect "$work/license$kind" "Apache License" "Version 2.0, January 2004" "END OF TERMS AND CONDITIONS"
  unzip -p "$base$kind.jar" META-INF/NOTICE >"$work/notice$kind"
  expect "$work/notice$kind" "KX native libraries" "Apache License, Version 2.0"
done
for kind in -sources -javadoc; do
  unzip -p "$base$kind.jar" META-INF/MANIFEST.MF >"$work/manifest$kind"
  refuse "$work/manifest$kind" Main-Class Automatic-Module-Name Multi-Release
done
expect "$base.pom" "<name>Apache-2.0</name>" "<url>https://www.apache.org/licenses/LICENSE-2.0.txt</url>" \
  "<name>GPL-3.0-or-later WITH GCC-exception-3.1</name>" "<name>ZPL-2.1</name>" \
  "<comments>Linked statically into the DLLs: libgcc.a, libgcc_eh.a, libstdc++.a</comments>"
# What a licence scanner reads: the expression in the manifest and the pom, and the bill of
# materials beside the jar, whose hashes are those of the jar and of the DLLs inside it.
spdx="Apache-2.0 AND (GPL-3.0-or-later WITH GCC-exception-3.1) AND MIT AND BSD-3-Clause AND ZPL-2.1"
python3 - "$jar" "$base-cyclonedx.json" "$spdx" "$arch" <<'CHECK' >"$work/sbom.out" 2>&1 || { cat "$work/sbom.out"; fail "licence metadata"; }
import hashlib, json, sys, zipfile
jar, bom_file, spdx, arch = sys.argv[1:]
with zipfile.ZipFile(jar) as z:
    manifest = z.read("META-INF/MANIFEST.MF").decode().replace("\r\n ", "")
    dlls = {n: hashlib.sha256(z.read(n)).hexdigest() for n in z.namelist() if n.endswith(".dll")}
assert f"Bundle-License: {spdx}\r\n" in manifest, manifest
bom = json.load(open(bom_file))
assert bom["bomFormat"] == "CycloneDX" and bom["specVersion"] == "1.5", bom["specVersion"]
top = bom["metadata"]["component"]
assert top["hashes"][0]["content"] == hashlib.sha256(open(jar, "rb").read()).hexdigest(), "the jar's hash"
assert top["licenses"] == [{"expression": spdx}], top["licenses"]
files = {c["name"]: c for c in bom["components"] if c["type"] == "file"}
assert {n: c["hashes"][0]["content"] for n, c in files.items()} == dlls, "the DLLs' hashes"
libraries = {c["bom-ref"]: c for c in bom["components"] if c["type"] == "library"}
needs = {d["ref"]: d["dependsOn"] for d in bom["dependencies"]}
for name, c in files.items():
    linked = sorted(libraries[ref]["name"] for ref in needs[c["bom-ref"]])
    assert linked == ["libgcc.a", "libgcc_eh.a", "libmingw32.a", "libmingwex.a", "libstdc++.a", "libwinpthread.a"], (name, linked)
assert sorted(needs[top["bom-ref"]]) == sorted(c["bom-ref"] for c in files.values())
print("licence metadata:", len(files), "DLLs,", len(libraries), "runtime libraries")
CHECK
# Java 8 classes at the root, the module's declaration for Java 9 where the jar's release 9 sees it.
unzip -o -q "$jar" 'kx/util/load/KXNativeLoader.class' 'META-INF/versions/9/module-info.class' -d "$work/classes"
major() { od -An -j6 -N2 -tu1 "$1" | awk '{print $1 * 256 + $2}'; }
[ "$(major "$work/classes/kx/util/load/KXNativeLoader.class")" = 52 ] || fail "the classes are not Java 8 classes"
[ "$(major "$work/classes/META-INF/versions/9/module-info.class")" = 53 ] || fail "module-info is not a Java 9 class"
"$jdk/jar" --describe-module --file "$jar" --release 9 >"$work/describe"
expect "$work/describe" "kx.nativeapi@$version jar:file:" "!/META-INF/versions/9/module-info.class" \
  "exports kx.util.windows" "exports kx.util.kxmedia" "exports kx.util.load" "requires jdk.unsupported" \
  "requires jdk.security.auth" "main-class kx.util.check.Main"
refuse "$work/describe" "exports kx.util.check" "exports kx.util.internal" "opens" "requires jdk.unsupported static" \
  "requires jdk.security.auth static" "automatic"
"$jdk/java" --module-path "$jar" --list-modules >"$work/modules" || { cat "$work/modules"; fail "--list-modules"; }
expect "$work/modules" "kx.nativeapi@$version file://"
# The module's main class is the check, which reads the DLLs the module carries.
checked="also checked: the DLLs this jar carries for this JVM, which the loader extracts: "
status=0; "$jdk/java" --module-path "$jar" -m kx.nativeapi check >"$work/module-check.out" 2>&1 || status=$?
[ $status -eq 3 ] || { cat "$work/module-check.out"; fail "java -m kx.nativeapi check: exit $status, not 3"; }
expect "$work/module-check.out" "$checked" "KXWindows.dll" "KXMedia.dll"

echo "== class path, the consumer compiled for Java 8"
"$jdk/javac" --release 8 -Xlint:all -Werror -cp "$jar" -d "$work/plain" "$here/src/com/example/consumer/Consumer.java"
"$jdk/java" -cp "$work/plain:$jar" com.example.consumer.Consumer >"$work/plain.out" 2>&1 || { cat "$work/plain.out"; fail "class path run"; }
expect "$work/plain.out" "module: null" "${listed[@]}"

echo "== module path"
"$jdk/javac" -Xlint:all -Werror --module-path "$jar" -d "$work/modular" \
  "$here/src/module-info.java" "$here/src/com/example/consumer/Consumer.java"
"$jdk/java" --module-path "$work/modular:$jar" -m com.example.consumer/com.example.consumer.Consumer \
  >"$work/modular.out" 2>&1 || { cat "$work/modular.out"; fail "module path run"; }
expect "$work/modular.out" "module: kx.nativeapi" "${listed[@]}"

echo "== jlink: a runtime image of the consumer, which runs"
"$jdk/jlink" --module-path "$work/modular:$jar:$jdk/../jmods" --add-modules com.example.consumer \
  --no-header-files --no-man-pages --output "$work/image" >"$work/jlink.out" 2>&1 || { cat "$work/jlink.out"; fail "jlink"; }
"$work/image/bin/java" --list-modules >"$work/image.modules"
expect "$work/image.modules" "com.example.consumer" "kx.nativeapi@$version" "jdk.unsupported@" "jdk.security.auth@"
"$work/image/bin/java" -m com.example.consumer/com.example.consumer.Consumer >"$work/image.out" 2>&1 ||
  { cat "$work/image.out"; fail "the runtime image's run"; }
expect "$work/image.out" "module: kx.nativeapi" "${listed[@]}"
status=0; "$work/image/bin/java" -m kx.nativeapi check >"$work/image-check.out" 2>&1 || status=$?
[ $status -eq 3 ] || { cat "$work/image-check.out"; fail "the image's java -m kx.nativeapi check: exit $status, not 3"; }
expect "$work/image-check.out" "$checked" "/modules/kx.nativeapi"
refuse "$work/image-check.out" "carries no DLLs" "neither on java.library.path"
rm -rf "$work/image"

echo "== the README's Gradle lines"
readme=$here/../../../README.md
groovy "$here/gradle_lines.groovy" "$readme" >"$work/gradle.out" 2>&1 || { cat "$work/gradle.out"; fail "the README's Groovy DSL lines"; }
expect "$work/gradle.out" "repository: file:///C:/kx/dist/maven" "dependency: kx.util:kx-native-api:$version"
# The README names the jar's licence expression as the artifact carries it.
grep -qF "\`$spdx\`" "$readme" || fail "the README does not name the licence expression $spdx"
# The Kotlin DSL lines (no Kotlin compiler here) declare the same.
sed -n '/^```kotlin/,/^```$/p' "$readme" >"$work/kotlin"
expect "$work/kotlin" 'repositories { maven { url = uri("file:///C:/kx/dist/maven") } }' \
  "dependencies { implementation(\"kx.util:kx-native-api:$version\") }"

echo "== Maven, offline, the artifact from the file repository, as the README shows it"
# The README's block is the one this consumer builds with, the repository's URL and the version aside.
fragment() {
  sed -n '/^[[:space:]]*<repositories>/,/<\/dependencies>/{p;/<\/dependencies>/q}' "$1" | sed -e 's/^[[:space:]]*//' -e 's|<url>.*</url>|<url/>|' \
    -e 's|<version>.*</version>|<version/>|'
}
diff <(fragment "$readme") <(fragment "$here/pom.xml") || fail "the README's pom lines differ from $here/pom.xml"
# Its offline option, given the way the README offers for plain mvn -o: the project's .mvn/maven.config.
offline=$(grep -o '^mvn -o -Daether[^ ]*' "$readme" | head -1 | cut -d' ' -f3)
[ -n "$offline" ] || fail "the README shows no mvn -o line with its offline option"
project=$work/maven-project
mkdir -p "$project/.mvn" && cp -r "$here/pom.xml" "$here/src" "$project/"
echo "$offline" >"$project/.mvn/maven.config"
# Debian's packaged plugins serve as the local repository.
cp -rs /usr/share/maven-repo "$work/m2"
# The README's install of the four files into the local repository, offline, as it is written.
read -r -a install <<<"$(sed -n '/^mvn install:install-file/,/[^\\]$/p' "$readme" | tr -d '\\\n')"
[ "${install[1]:-}" = install:install-file ] || fail "the README shows no mvn install:install-file line"
cp -rs /usr/share/maven-repo "$work/m2-installed"
(cd "$repository/kx/util/kx-native-api/$version" && mvn -o -q -B -Dmaven.repo.local="$work/m2-installed" "${install[@]:1}") \
  >"$work/install.log" 2>&1 || { tail -40 "$work/install.log"; fail "the README's mvn install:install-file"; }
for kind in .jar -sources.jar -javadoc.jar .pom; do
  cmp "$base$kind" "$work/m2-installed/kx/util/kx-native-api/$version/kx-native-api-$version$kind" ||
    fail "install:install-file did not install kx-native-api-$version$kind"
done
rm -rf "$work/m2-installed"
(cd "$project" && mvn -o -q -B -Dmaven.repo.local="$work/m2" \
  -Dkx.repository="file://$(cd "$repository" && pwd)" -Dkx.version="$version" -Dkx.work="$work/maven" compile) \
  >"$work/maven.log" 2>&1 || { tail -40 "$work/maven.log"; fail "Maven build"; }
"$jdk/java" --module-path "$work/maven/classes:$work/m2/kx/util/kx-native-api/$version/kx-native-api-$version.jar" \
  -m com.example.consumer/com.example.consumer.Consumer >"$work/maven.out" 2>&1 || { cat "$work/maven.out"; fail "Maven-built run"; }
expect "$work/maven.out" "module: kx.nativeapi" "${listed[@]}"
echo "passed"
