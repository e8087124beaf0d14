#!/usr/bin/env bash
# The demo: the 64-bit libraries in dist/ called from the command line under Wine, as a JVM
# would call them (through kxcall), against Wine's registry and the stand-in engine.
# KX_DEMO_ARCH=x86 runs the 32-bit build instead (slow where it goes through qemu-user).
# It ends with the load check of dist/windows-x64 in the Linux JVM (analysis only).
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${KX_DEMO_ARCH:-x64}
dist=dist/windows-$arch
prefix=$PWD/build/wine
scripts/wine-run "$prefix" "$arch" --up
kxcall() {
  echo "> kxcall $*"
  scripts/wine-run "$prefix" "$arch" "$dist/demo/kxcall.exe" "$@" || true
  echo
}
key='HKEY_CURRENT_USER\Software\KX Demo\Settings'

echo "== KXWindows: the registry by key path"
kxcall "$dist/KXWindows.dll" writeRegisterKeyValue "$key" Greeting 'Bonjour'
kxcall "$dist/KXWindows.dll" writeRegisterKeyValue "$key" Answer 42
kxcall "$dist/KXWindows.dll" readRegisterKeyValue "$key" Greeting
kxcall "$dist/KXWindows.dll" readRegisterKeyValue "$key" Answer
kxcall "$dist/KXWindows.dll" deleteRegisterKeyValue "$key" Greeting
kxcall "$dist/KXWindows.dll" deleteRegisterKeyValue "$key" Answer
kxcall "$dist/KXWindows.dll" readRegisterKeyValue "$key" Greeting
kxcall "$dist/KXWindows.dll" readRegisterKeyValue 'HKLM\Software' Anything
kxcall "$dist/KXWindows.dll" deleteRegisterKey 'HKEY_CURRENT_USER\Software\KX Demo'

echo "== KXWindows: a service of the demo's own, started, queried, listed and stopped by display name"
service_program="Z:$(echo "$PWD/$dist/demo/kx_test_service.exe" | tr / '\\')"
sc() { scripts/wine-run "$prefix" "$arch" sc "$@" >/dev/null 2>&1 || true; }
sc stop KXDemoService
sc delete KXDemoService
sc create KXDemoService binPath= "\"$service_program\" KXDemoService run" DisplayName= 'KX demo service'
kxcall "$dist/KXWindows.dll" startService 'KX demo service' -- getServiceStatus 'KX demo service' \
  -- getServicesList true -- stopService 'KX demo service' -- getServiceStatus 'KX demo service'
kxcall "$dist/KXWindows.dll" startService KXDemoService
sc delete KXDemoService

echo "== KXMedia: one matrix in the stand-in engine, from creation to deletion"
kxcall "$dist/KXMedia.dll" createMatrix 4 2 0 \
  -- getMatrixNofInputs @1 0 \
  -- getMatrixNofCodecFormats @1 \
  -- getMatrixCodecFormatDescription @1 0 \
  -- getMatrixProcessorName @1 0 \
  -- getMatrixProcessorParamMinMax @1 0 0 \
  -- setMatrixInputConnection @1 0 0 0 0 1 \
  -- getMatrixInputConnection @1 0 0 0 0 \
  -- setInputVolume @1 0 0 0.25 \
  -- getInputVolume @1 0 0 \
  -- setOutputState @1 1 0 1 \
  -- getOutputState @1 1 0 \
  -- getOutputMeterValue @1 1 \
  -- deleteMatrix @1
kxcall "$dist/KXMedia.dll" getMatrixNofInputs 0 0
echo "== KXWindows: CPU usage over half a second, directories, drives, free space and memory"
kxcall "$dist/KXWindows.dll" getCpuUsage 500 -- getWindowsDirectory -- getSystemDirectory -- GetLogicalDriveStrings -- getDriveType 'C:\' -- getFreeDiskSpace 'C:\' -- getTotalPhysicalMemorySize -- getAvailablePhysicalMemorySize

echo "== KXWindows: the administrator check, a shortcut under the build folder, a no-op clock shift"
kxcall "$dist/KXWindows.dll" isAdministratorNT
mkdir -p build/demo
shortcut="Z:$(pwd -P)/build/demo/KX Demo.lnk"
shortcut=${shortcut//\//\\}
kxcall "$dist/KXWindows.dll" createLink 'C:\windows\notepad.exe' 'C:\windows' '/p' "$shortcut" \
  'C:\windows\notepad.exe' 'KX demo shortcut'
ls -l "build/demo/KX Demo.lnk"
kxcall "$dist/KXWindows.dll" adjustSystemTime 0
kxcall "$dist/KXWindows.dll" changeStdStream 1 2

echo "== The load check a Java developer runs, here in the Linux JVM: the analysis of dist/windows-x64"
# The README's first check, as written there: the stand-in engine plays Ondrix.dll, given by its
# full path. Exit status 3 says: nothing wrong found, the load itself not tried (not Windows).
check_status=0
java -jar dist/kx-native-api.jar check --ondrix dist/windows-x64/demo/Ondrix.dll dist/windows-x64 || check_status=$?
echo "(exit status $check_status)"
[ "$check_status" -eq 3 ]
