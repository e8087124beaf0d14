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

# Whether this kernel starts a 32-bit x86 program by itself: a 96-byte ELF that only exits 0,
# run before any binfmt rule of ours is consulted (-x of a file built here, no package needed).
kernel_runs_i386() {
  local probe status=0
  probe=$(mktemp)
  printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00\xb8\x01\x00\x00\x00\x31\xdb\xcd\x80\x90\x90\x90' >"$probe"
  chmod +x "$probe"
  # A qemu-i386 rule (ours, or a package's) would route the probe through qemu: ask the
  # kernel with such rules switched off for the moment of the probe.
  local rule rules=()
  for rule in /proc/sys/fs/binfmt_misc/*; do
    grep -qs '^enabled' "$rule" && grep -qs '^interpreter .*qemu-i386' "$rule" &&
      echo 0 >"$rule" && rules+=("$rule")
  done
  "$probe" 2>/dev/null || status=1
  for rule in "${rules[@]}"; do echo 1 >"$rule"; done
  rm -f "$probe"
  return $status
}

# qemu-user before 8 cannot run 32-bit Wine: two threads at once hang it or end in "stack
# smashing detected", and each start takes a minute (it does not honour MAP_FIXED_NOREPLACE).
# Where the kernel needs qemu for 32-bit programs and the release's own qemu-user is older,
# it comes from the release's backports suite in Debian's own archive, and only it: the
# suite's packages are never chosen by default (NotAutomatic), and qemu-user is asked for
# by its suite, its dependencies from the release where the release has them.
qemu_good_major=8
qemu_user_package=qemu-user
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
backports_sources=/etc/apt/sources.list.d/kx-backports.sources
major_of() { sed -E 's/^([0-9]+:)?([0-9]+).*/\2/' <<<"$1"; }
if wants windows && [ -n "$release" ] && ! kernel_runs_i386; then
  installed=$(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null || true)
  if [ -z "$installed" ] || [ "$(major_of "$installed")" -lt $qemu_good_major ]; then
    if [ ! -f "$backports_sources" ]; then
      need_root
      [ -n "$(apt-cache policy qemu-user 2>/dev/null | awk '/Candidate:/ {print $2}' | grep -v '(none)')" ] || apt-get update -qq
      candidate=$(apt-cache policy qemu-user | awk '/Candidate:/ {print $2}')
      if [ "$(major_of "$candidate")" -lt $qemu_good_major ]; then
        archive=$(awk -v suite="$release" '/^URIs:/ {uri=$2} /^Suites:/ {for (i = 2; i <= NF; i++) if ($i == suite) {print uri; exit}}' \
          /etc/apt/sources.list.d/*.sources 2>/dev/null)
        [ -n "$archive" ] || archive=$(awk -v suite="$release" '$1 == "deb" && $3 == suite {print $2; exit}' /etc/apt/sources.list 2>/dev/null)
        [ -n "$archive" ] || archive=http://deb.debian.org/debian
        echo "setup: qemu-user $candidate cannot run 32-bit Wine; adding $release-backports from $archive for it"
        printf 'Types: deb\nURIs: %s\nSuites: %s-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
          "$archive" "$release" >"$backports_sources"
        apt-get update -qq
      fi
    fi
    [ -f "$backports_sources" ] && qemu_user_package=qemu-user/$release-backports
  fi
fi
packages=("${packages[@]/#qemu-user/$qemu_user_package}")

missing=()
if wants windows && ! dpkg --print-foreign-architectures | grep -qx i386; then
  need_root; dpkg --add-architecture i386
fi
for p in "${packages[@]}"; do
  if [[ $p == qemu-user/* ]]; then
    # Installed from backports already when its version is a good one.
    installed=$(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null || true)
    [ -n "$installed" ] && [ "$(major_of "$installed")" -ge $qemu_good_major ] && continue
    missing+=("$p")
    continue
  fi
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
    echo "setup: 32-bit programs now run through qemu-i386"
  else
    echo "setup: cannot run 32-bit programs ($reason); the 32-bit test programs will be skipped" >&2
    case ${CI:-} in
      [Tt][Rr][Uu][Ee] | 1 | [Yy][Ee][Ss]) x86_failed="cannot run 32-bit programs ($reason) and CI is set" ;;
    esac
  fi
fi

# A qemu-user that cannot run 32-bit Wine (the backports suite could not be reached, say)
# would hang or crash the 32-bit cases that run two threads: setup says so and fails.
if wants windows && grep -qs '^interpreter .*qemu-i386' /proc/sys/fs/binfmt_misc/kx-i386-2; then
  qemu_version=$(/usr/bin/qemu-i386 --version | sed -nE '1s/.* version ([0-9][0-9.]*).*/\1/p')
  if [ "$(major_of "${qemu_version:-0}")" -lt $qemu_good_major ]; then
    x86_failed="32-bit programs run through qemu-user ${qemu_version:-of unknown version}, older than $qemu_good_major, which hangs or crashes 32-bit Wine's threads"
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
