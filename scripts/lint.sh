#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# clang-format and clang-tidy over the program's sources; fails on any finding.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
# Every file of the program's own source, tests, fuzz targets, benchmarks,
# scripts and completions names its licence in its first lines (the fuzz
# corpus is data). New files count before they are added to git.
unlicensed=$(git ls-files --cached --others --exclude-standard src tests fuzz bench scripts completion |
  grep -v '^fuzz/corpus/' | while read -r file; do
  [ -f "$file" ] && ! head -n 3 "$file" | grep -q 'SPDX-License-Identifier: MIT' && echo "$file"
done || true)
if [ -n "$unlicensed" ]; then
  echo "lint: these files lack an 'SPDX-License-Identifier: MIT' line in their first three lines:" >&2
  echo "$unlicensed" | sed 's/^/  /' >&2
  exit 1
fi
files=$(git ls-files 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' 'bench/*.cpp' 'fuzz/*.cpp')
echo "clang-format: $(echo "$files" | wc -l) files"
clang-format --dry-run --Werror $files
sources=$(git ls-files 'src/*.cpp')
echo "clang-tidy: $(echo "$sources" | wc -l) files"
# shellcheck disable=SC2086
echo "$sources" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option 2>/dev/null
