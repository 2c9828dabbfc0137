#!/usr/bin/env bash
# Fails when a C++ source of the tree is not formatted as .clang-format says.
# `clang-format -i` on the files it names fixes them.
set -euo pipefail
cd "$(dirname "$0")/.."
dirs=(app platform launcher tests bench pch)
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard -- "${dirs[@]/%//*.h}" "${dirs[@]/%//*.cc}"
else
  find "${dirs[@]}" -type f \( -name '*.h' -o -name '*.cc' \) -print0
fi | xargs -0 -r clang-format --dry-run -Werror
