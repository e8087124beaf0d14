#!/usr/bin/env bash
# kxcall's exit statuses and what it says for each, as a user meets them: kxcall.exe and
# KXMedia.dll in folders of their own without Ondrix.dll, run from a third folder.
#   kxcall_statuses.sh WORK BIN RUNNER...   RUNNER: the command that runs a Windows program
set -uo pipefail
work=$1 bin=$2
shift 2
rm -rf "$work"
mkdir -p "$work/tool" "$work/media" "$work/elsewhere"
cp "$bin/kxcall.exe" "$work/tool/"
cp "$bin/KXMedia.dll" "$work/media/"
failed=0

# expect STATUS TEXT... -- ARGS...: kxcall ARGS ends with STATUS and prints each TEXT.
expect() {
  local status=$1 texts=() output actual=0
  shift
  while [ "$1" != -- ]; do texts+=("$1"); shift; done
  shift
  output=$(cd "$work/elsewhere" && "${runner[@]}" "$work/${kxcall:-tool/kxcall.exe}" "$@" 2>&1) || actual=$?
  local ok=1
  [ "$actual" -eq "$status" ] || ok=0
  for text in "${texts[@]}"; do [[ $output == *"$text"* ]] || ok=0; done
  if [ $ok -eq 1 ]; then
    echo "ok: kxcall $* -> $actual"
  else
    failed=1
    printf 'FAILED: kxcall %s -> %s, expected %s with:\n' "$*" "$actual" "$status"
    printf '  %s\n' "${texts[@]}"
    printf 'output:\n%s\n' "$output"
  fi
}
runner=("$@")

expect 0 'C:\windows' -- "$bin/KXWindows.dll" getWindowsDirectory
expect 1 'exception java.lang.Exception: ERREUR : ' \
  'kxcall: stopped at call 1 of 3 (readRegisterKeyValue), which raised; calls 2 to 3 did not run' \
  -- "$bin/KXWindows.dll" readRegisterKeyValue HKLM x -- getWindowsDirectory -- getSystemDirectory
expect 2 'usage: kxcall' 'Exit status: 0 every call returned' --
expect 2 'exports no method noSuchMethod taking 0 arguments' -- "$bin/KXWindows.dll" noSuchMethod
# A misspelt name: the nearest the library exports, case aside.
expect 2 'exports no method getwindowsDirectroy taking 0 arguments' '  did you mean getWindowsDirectory?' \
  -- "$bin/KXWindows.dll" getwindowsDirectroy
# Methods are named as their Java declarations read, never by their JNI descriptors.
expect 2 'exports no method adjustSystemTime taking 0 arguments' '  it exports void adjustSystemTime(long)' \
  -- "$bin/KXWindows.dll" adjustSystemTime
expect 2 'the arguments do not fit int getCpuUsage(int): argument 1, "soon", is not an int' \
  'kxcall: stopped at call 1 of 2 (getCpuUsage), which could not be made; call 2 did not run' \
  -- "$bin/KXWindows.dll" getCpuUsage soon -- getWindowsDirectory
expect 0 $'\nString getWindowsDirectory()\n' $'\nboolean writeRegisterKeyValue(String, String, int)\n' \
  -- "$bin/KXWindows.dll" --list
# A value class by its simple name; the engine beside kxcall.exe, where Windows looks.
mkdir -p "$work/tool-engine" && cp "$bin/kxcall.exe" "$bin/Ondrix.dll" "$work/tool-engine/"
kxcall=tool-engine/kxcall.exe expect 0 $'\nKXMediaNativeParamMinMax getMatrixProcessorParamMinMax(long, int, int)\n' \
  -- "$bin/KXMedia.dll" --list
# Windows answers 126 for both; kxcall tells a missing file from a missing dependency.
expect 4 'kxcall: cannot load ' 'Missing.dll: no such file' -- "$work/media/Missing.dll" getWindowsDirectory
expect 4 'KXMedia.dll: a DLL it depends on was not found (Windows error 126: ' \
  'KXMedia.dll depends on Ondrix.dll, which Windows looks for as if it were named alone' \
  -- "$work/media/KXMedia.dll" createMatrix 2 2 0
# A file that is no DLL: the system's text with the file in its insert, no "%1" left.
printf 'not a DLL\n' >"$work/media/Text.dll"
expect 4 'Text.dll: not a DLL this kxcall can load (Windows error 193: ' 'Text.dll' -- "$work/media/Text.dll" getWindowsDirectory
output=$(cd "$work/elsewhere" && "${runner[@]}" "$work/tool/kxcall.exe" "$work/media/Text.dll" getWindowsDirectory 2>&1)
if [[ $output == *%1* ]]; then
  failed=1
  printf 'FAILED: the insert is left unfilled:\n%s\n' "$output"
fi
exit $failed
