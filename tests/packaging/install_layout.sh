#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What make install puts where, for a prefix of one's own and for /usr:
# the program, its helpers and its terminal module, the manual page, and each completion where its
# shell looks for that prefix; nothing that only the Debian package has.
set -u
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
failures=0
expect_files() {
  local prefix=$1
  shift
  DESTDIR=$stage/$prefix cmake --install "$build" --prefix "$prefix" >/dev/null || failures=$((failures + 1))
  local want got
  want=$(printf '%s\n' "$@" | LC_ALL=C sort)
  got=$(cd "$stage/$prefix$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  if [ "$got" != "$want" ]; then
    echo "installing under $prefix, got:"
    echo "$got"
    echo "want:"
    echo "$want"
    failures=$((failures + 1))
  fi
  for program in bin/vellomar libexec/vellomar/vellomar-cups libexec/vellomar/vellomar-pdf libexec/vellomar/vellomar-raster \
    libexec/vellomar/vellomar-picture; do
    [ -x "$stage/$prefix$prefix/$program" ] || { echo "$prefix/$program is not executable"; failures=$((failures + 1)); }
  done
}
common=(bin/vellomar libexec/vellomar/vellomar-cups libexec/vellomar/vellomar-pdf libexec/vellomar/vellomar-raster libexec/vellomar/vellomar-picture
  libexec/vellomar/vellomar-curses.so share/man/man1/vellomar.1.gz share/bash-completion/completions/vellomar share/fish/vendor_completions.d/vellomar.fish)
# zsh's site-functions is on its fpath under /usr/local (and the README says
# how to add another prefix's); vendor-completions is Debian's place under /usr.
expect_files /opt/vellomar "${common[@]}" share/zsh/site-functions/_vellomar
expect_files /usr/local "${common[@]}" share/zsh/site-functions/_vellomar
expect_files /usr "${common[@]}" share/zsh/vendor-completions/_vellomar
exit $failures
