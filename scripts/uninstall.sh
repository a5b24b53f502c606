#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Removes what make install puts under PREFIX (below DESTDIR, if given):
# the list is what this build installs for that prefix, made by installing
# it into a scratch directory, so it is right whatever was or was not
# installed before. The program's own directory goes too when it is empty,
# and so does every directory below DESTDIR that is left empty.
# Usage: uninstall.sh BUILD-DIR PREFIX [DESTDIR]
set -euo pipefail
build=$1
prefix=$2
destdir=${3:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
DESTDIR=$scratch cmake --install "$build" --prefix "$prefix" >/dev/null
removed=0
while IFS= read -r -d '' file; do
  installed=$destdir${file#"$scratch"}
  if [ -e "$installed" ] || [ -L "$installed" ]; then
    rm -f "$installed"
    echo "removed $installed"
    removed=$((removed + 1))
  fi
done < <(find "$scratch" \( -type f -o -type l \) -print0 | LC_ALL=C sort -z)
while IFS= read -r -d '' own; do
  rmdir --ignore-fail-on-non-empty "$destdir${own#"$scratch"}" 2>/dev/null || true
done < <(find "$scratch" -depth -type d -name vellomar -print0)
if [ -n "$destdir" ] && [ -d "$destdir" ]; then
  find "$destdir" -mindepth 1 -depth -type d -empty -delete
fi
echo "uninstall: $removed files removed from $destdir$prefix"
