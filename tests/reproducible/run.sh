#!/usr/bin/env bash
# Builds the DLLs and the artifact again from a copy of SOURCE's files (the tracked ones and
# the new ones git does not ignore) in another folder, with PRESET and the source date BUILD
# used, and compares each file with BUILD's by SHA-256.
#   run.sh SOURCE BUILD PRESET VERSION WORK
set -euo pipefail
source=$1 build=$2 preset=$3 version=$4 work=$5
rm -rf "$work"
# Another depth and other names than SOURCE and BUILD, the build folder outside the sources.
copy=$work/a/copy-of-the-sources out=$work/out-$preset
mkdir -p "$copy" "$out"
git -C "$source" ls-files -z --cached --others --exclude-standard |
  (cd "$source" && tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$copy"
# The copy is no git tree: it gets the commit's time that BUILD's DLLs were stamped with.
SOURCE_DATE_EPOCH=$(cat "$build/source-date-epoch")
export SOURCE_DATE_EPOCH
(cd "$copy" && cmake --preset "$preset" -B "$out" >"$work/configure.log" 2>&1) ||
  { tail -30 "$work/configure.log"; echo "FAILED: configure"; exit 1; }
cmake --build "$out" -j2 --target KXWindows KXMedia kx_test_artifact >"$work/build.log" 2>&1 ||
  { tail -30 "$work/build.log"; echo "FAILED: build"; exit 1; }

repository=tests/load/maven/kx/util/kx-native-api/$version
files=(bin/KXWindows.dll bin/KXWindows.dll.debug bin/KXMedia.dll bin/KXMedia.dll.debug
       "$repository/kx-native-api-$version.jar" "$repository/kx-native-api-$version-sources.jar"
       "$repository/kx-native-api-$version-javadoc.jar" "$repository/kx-native-api-$version.pom")
unzip -p "$build/$repository/kx-native-api-$version.jar" META-INF/native/natives.list >"$work/natives.list.here"
unzip -p "$out/$repository/kx-native-api-$version.jar" META-INF/native/natives.list >"$work/natives.list.elsewhere"
different=0
compare() {  # compare NAME HERE ELSEWHERE
  local here elsewhere
  here=$(sha256sum <"$2" | cut -d' ' -f1) elsewhere=$(sha256sum <"$3" | cut -d' ' -f1)
  if [ "$here" = "$elsewhere" ]; then
    echo "same      $here  $1"
  else
    echo "DIFFERENT $here  $1 (elsewhere: $elsewhere)"
    different=1
  fi
}
for f in "${files[@]}"; do compare "$f" "$build/$f" "$out/$f"; done
compare natives.list "$work/natives.list.here" "$work/natives.list.elsewhere"
if [ $different -ne 0 ]; then
  echo "FAILED: the same sources built in $out differ from $build"
  exit 1
fi
rm -rf "$work"
echo "passed"
