#!/usr/bin/env bash
# clang-format and clang-tidy over the program's sources; fails on any finding.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
files=$(git ls-files 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' 'bench/*.cpp' 'fuzz/*.cpp')
echo "clang-format: $(echo "$files" | wc -l) files"
clang-format --dry-run --Werror $files
sources=$(git ls-files 'src/*.cpp')
echo "clang-tidy: $(echo "$sources" | wc -l) files"
# shellcheck disable=SC2086
echo "$sources" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option 2>/dev/null
