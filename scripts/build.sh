#!/usr/bin/env bash
# Builds both libraries for both Windows targets into dist/ as they ship (optimised, stripped,
# each with its debug information in <dll>.debug beside it), checks their exports, imports,
# debug links and version, then runs the demo under Wine. KX_NO_DEMO=1 skips the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
rm -rf dist
for preset in windows-x64 windows-x86; do
  # The test command's own build folders: the DLLs that ship are the files the tests test (and
  # a build of the same commit in any other folder gives the same bytes; the reproducible.*
  # tests build one to compare).
  build=build/$preset
  cmake --preset "$preset" >/dev/null
  cmake --build "$build" --target KXWindows KXMedia Ondrix kxcall kx_test_service
  ctest --test-dir "$build" --output-on-failure -R '^(KXWindows|KXMedia)\.(exports|shipped)$|^media\.engine_binding$'
  mkdir -p "dist/$preset/demo"
  case $preset in windows-x64) triple=x86_64-w64-mingw32 ;; *) triple=i686-w64-mingw32 ;; esac
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  for dll in KXWindows KXMedia; do
    cp "$build/bin/$dll.dll" "$build/bin/$dll.dll.debug" "dist/$preset/"
    python3 scripts/shipcheck.py --objdump "$triple-objdump" --dll "dist/$preset/$dll.dll" --version "$version"
  done
  # The demo runs against the stand-in engine; a real installation supplies its own Ondrix.dll.
  cp "$build/bin/Ondrix.dll" "$build/bin/kxcall.exe" "dist/$preset/demo/"
  # The demo installs the test service program in Wine's service manager for its service step.
  cp "$build/bin/kx_test_service.exe" "dist/$preset/demo/"
done
# Authenticode signatures when the builder has a certificate (KX_SIGN_PKCS12 and
# KX_SIGN_PASSWORD; scripts/sign.sh names the optional ones); otherwise it says the DLLs are
# unsigned. Before the artifact: the jar carries the DLLs and natives.list their hashes.
sign_dlls() {
  bash scripts/sign.sh dist/windows-x64/KXWindows.dll dist/windows-x64/KXMedia.dll \
    dist/windows-x86/KXWindows.dll dist/windows-x86/KXMedia.dll
}
sign_dlls
# What the DLLs link statically, with the notices of the packages that installed it.
python3 scripts/notices.py --out dist/THIRD-PARTY-NOTICES.txt --components build/runtime-components.json \
  x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix
cp LICENSE NOTICE dist/
# As Java libraries ship: the API documentation and the sources beside the classes.
cmake --build build/windows-x64 --target kx_javadoc
# The Maven artifact kx.util:kx-native-api in a file repository: the classes with both
# architectures' DLLs inside (for the loader), the sources, the Javadoc and the pom. The jar's
# main class is the load check: java -jar dist/kx-native-api.jar check [FOLDER...]
python3 scripts/artifact.py --version "$version" --classes build/windows-x64/java/classes --sources java \
  --javadoc build/windows-x64/java/javadoc --license LICENSE --notice NOTICE --notices dist/THIRD-PARTY-NOTICES.txt \
  --components build/runtime-components.json --repository dist/maven \
  --native windows-x86_64=dist/windows-x64 --native windows-x86=dist/windows-x86
# The same three jars under the names the manual way uses.
for kind in "" -sources -javadoc; do
  cp "dist/maven/kx/util/kx-native-api/$version/kx-native-api-$version$kind.jar" "dist/kx-native-api$kind.jar"
done
# The bill of materials beside the jar, as in the repository.
cp "dist/maven/kx/util/kx-native-api/$version/kx-native-api-$version-cyclonedx.json" dist/kx-native-api.cdx.json
echo "dist/ (version $version):"; find dist -type f | sort | xargs ls -l | awk '{printf "%10d  %s\n", $5, $9}'
[ -n "${KX_NO_DEMO:-}" ] || bash scripts/demo.sh
