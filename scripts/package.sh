#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Debian package as a distribution makes it, with debian/ and
# dpkg-buildpackage, in a copy of the tree under BUILD-DIR/package (so the
# tree stays clean, and dpkg-buildpackage's files land there, not beside
# the tree), then checks it with lintian's pedantic checks: nothing may be
# found but what debian/*lintian-overrides gives a reason for. The tests
# are make test's job, and are left out here (the nocheck profile).
# Its date, and so its bytes, come from debian/changelog.
# Usage: package.sh BUILD-DIR
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "$1")/package
version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
tree=$out/vellomar-${version%-*}
rm -rf "$out"
mkdir -p "$tree"
# The tree as it is, without what builds leave in it.
excludes=(--exclude=./.git --exclude='./build*' --exclude='./obj-*' --exclude=./debian/.debhelper
  --exclude=./debian/vellomar --exclude=./debian/tmp --exclude='./debian/*.substvars'
  --exclude=./debian/files --exclude=./debian/debhelper-build-stamp)
case "$out" in
  "$source_dir"/*) excludes+=(--exclude="./${out#"$source_dir"/}") ;;
esac
tar -C "$source_dir" "${excludes[@]}" -cf - . | tar -C "$tree" -xf -
jobs=$(nproc 2>/dev/null || echo 2)
(cd "$tree" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs ${DEB_BUILD_OPTIONS:-}" \
  dpkg-buildpackage -us -uc -b -Pnocheck >"$out/build.log" 2>&1) || {
  tail -n 40 "$out/build.log" >&2
  echo "package: dpkg-buildpackage failed; all of it is in $out/build.log" >&2
  exit 1
}
changes=$(ls "$out"/vellomar_*.changes)
lintian --pedantic -I -E --fail-on error,warning,info,pedantic "$changes"
ls "$out"/*.deb
