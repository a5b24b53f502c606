#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package of a built tree, the same bytes for the same
# commit: file times clamped to SOURCE_DATE_EPOCH (from the last commit, or
# else the changelog's date, unless the caller sets it), members in name
# order, the binaries stripped as dh_strip strips them, gzip without names
# or times.
# Usage: make-deb.sh BUILD-DIR [OUTPUT-DIR]
set -euo pipefail
build=$(realpath "$1")
out=$(realpath "${2:-$1}")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
version=$(awk '/^project.vellomar VERSION/ {print $3}' "$source_dir/CMakeLists.txt")
arch=$(dpkg --print-architecture)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null ||
    date -d "$(sed -n 's/^ -- .*>  //p' "$source_dir/doc/changelog" | head -1)" +%s)
fi
export SOURCE_DATE_EPOCH

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/stage
# What make install installs, and what only the package has.
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
DESTDIR=$stage cmake --install "$build" --prefix /usr --component debian >/dev/null

# As dh_strip does: no symbols, no .comment or .note section.
for binary in "$stage/usr/bin/vellomar" "$stage"/usr/libexec/vellomar/*; do
  strip --remove-section=.comment --remove-section=.note --strip-unneeded "$binary"
done

# The libraries the binaries link, as dpkg-shlibdeps finds their packages;
# and the font the raster helper draws with.
mkdir -p "$work/shlibs/debian"
printf 'Source: vellomar\n\nPackage: vellomar\nArchitecture: any\n' >"$work/shlibs/debian/control"
depends=$(cd "$work/shlibs" && dpkg-shlibdeps -O "$stage/usr/bin/vellomar" "$stage"/usr/libexec/vellomar/* 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
depends="$depends, fonts-liberation2"

mkdir -p "$stage/DEBIAN"
installed_size=$(du -sk --apparent-size "$stage/usr" | cut -f1)
cat >"$stage/DEBIAN/control" <<CONTROL
Package: vellomar
Version: $version
Architecture: $arch
Maintainer: vellomar developers <vellomar-devel@lists.example.org>
Installed-Size: $installed_size
Depends: $depends
Section: text
Priority: optional
Description: prints a message as a banner of big block letters on a line printer
 vellomar is a full-screen terminal program with a one-key menu that prints
 a typed message as a banner of big 5x5 block letters on a line printer, a
 print queue or a file: centred or not, on 80 or 132 columns, drawn with the
 glyphs' own characters or one of your choice.
CONTROL
(cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"

# The same modes and times whoever builds it: directories and programs
# 0755, every other file 0644, every time the epoch's.
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage/usr/bin/vellomar" "$stage"/usr/libexec/vellomar/*
find "$stage" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +

package=$out/vellomar_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$package" >/dev/null
echo "$package"
