#!/usr/bin/env bash
# Installs everything the build and the tests need, from Debian's packages. Idempotent:
# a second run installs nothing and only re-checks that 32-bit programs can start.
#
#   bash scripts/setup.sh [base] [windows]
#
# base is what every build needs and the Linux build's own tests (cmake, g++, the JDK and
# JUnit, googletest, clang for the fuzzers); windows adds the cross compilers, Wine, qemu-user
# for the 32-bit programs and what the artifact's tests use (Maven, osslsigncode). Both by
# default; the test command installs the Windows part while the Linux build runs.
set -euo pipefail

need_root() { if [ "$(id -u)" -ne 0 ]; then echo "setup: run as root (apt-get)" >&2; exit 1; fi; }

declare -A group_packages=(
  [base]="cmake ninja-build g++ make python3
           default-jdk-headless junit5 libjna-java
           googletest libgtest-dev
           clang llvm libclang-rt-14-dev clang-format"
  [windows]="g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools binutils-mingw-w64
             wine wine64 wine32:i386 libwine:i386
             qemu-user
             maven libmaven-compiler-plugin-java libmaven-resources-plugin-java libmaven-install-plugin-java groovy
             osslsigncode openssl"
)
groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(base windows)
packages=()
for group in "${groups[@]}"; do
  [ -n "${group_packages[$group]:-}" ] || { echo "setup: no such part: $group (base, windows)" >&2; exit 2; }
  packages+=(${group_packages[$group]})
done
wants() { [[ " ${groups[*]} " == *" $1 "* ]]; }

missing=()
if wants windows && ! dpkg --print-foreign-architectures | grep -qx i386; then
  need_root; dpkg --add-architecture i386
fi
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  need_root
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# 32-bit x86 programs (wine32's loader): some kernels here refuse them; then route them
# through qemu-user with binfmt_misc, which the package cannot register without systemd.
# Where that cannot be done, say why and go on: the 32-bit test programs then report
# themselves as skipped (scripts/wine-run), and everything else runs. With CI=true setup
# then fails: a CI machine that cannot run the 32-bit leg is a broken machine.
register_qemu_i386() {
  [ "$(id -u)" -eq 0 ] || { echo "not running as root"; return 1; }
  [ -x /usr/bin/qemu-i386 ] || { echo "/usr/bin/qemu-i386 is missing"; return 1; }
  if [ ! -e /proc/sys/fs/binfmt_misc/register ]; then
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null ||
      { echo "binfmt_misc cannot be mounted here"; return 1; }
  fi
  local magic_head='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'
  local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  local t
  for t in 2 3; do
    [ -e /proc/sys/fs/binfmt_misc/kx-i386-$t ] && continue
    echo ":kx-i386-$t:M::${magic_head}\\x0${t}\\x00\\x03\\x00:${mask}:/usr/bin/qemu-i386:P" \
      2>/dev/null >/proc/sys/fs/binfmt_misc/register || { echo "binfmt_misc refused the qemu-i386 rule"; return 1; }
  done
  /lib/ld-linux.so.2 --version >/dev/null 2>&1 || { echo "32-bit programs still do not start through qemu-i386"; return 1; }
}
if wants windows && ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
  echo "setup: this kernel does not start 32-bit x86 programs; registering qemu-i386 for them"
  if reason=$(register_qemu_i386); then
    echo "setup: 32-bit programs now run through qemu-i386 (slow)"
  else
    echo "setup: cannot run 32-bit programs ($reason); the 32-bit test programs will be skipped" >&2
    case ${CI:-} in
      [Tt][Rr][Uu][Ee] | 1 | [Yy][Ee][Ss]) x86_failed="cannot run 32-bit programs ($reason) and CI is set" ;;
    esac
  fi
fi

# The fuzz targets need clang with libFuzzer: its absence is a failure of setup, not a
# fuzz test silently missing.
if wants base && ! command -v clang++ >/dev/null 2>&1; then
  echo "setup: FAILED: clang++ (for the libFuzzer targets) is not installed" >&2
  exit 1
fi
if [ -n "${x86_failed:-}" ]; then
  echo "setup: FAILED: $x86_failed" >&2
  exit 1
fi
