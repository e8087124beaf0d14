#!/usr/bin/env bash
# Fails on a C++ source that the root .clang-format (120 columns) would change.
set -uo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t sources < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h' | grep -v '^cmake/windows-jni/')
else
  mapfile -t sources < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | grep -v '^./cmake/windows-jni/')
fi
clang-format --dry-run --Werror "${sources[@]}" || exit 1
echo "${#sources[@]} sources formatted"
