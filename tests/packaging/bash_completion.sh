#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the bash completion of vellomar as bash runs it when TAB is pressed:
# COMP_WORDS and COMP_CWORD set, the function called, COMPREPLY read. The
# print service's destinations come from a stand-in lpstat.
set -u
source_dir=$1
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
printf '#!/bin/sh\n[ "$1" = -e ] && printf "office\\nStudy_Printer\\n"\n' >"$fake/lpstat"
chmod +x "$fake/lpstat"
PATH=$fake:$PATH
# shellcheck source=/dev/null
source "$source_dir/completion/vellomar.bash"
failures=0
# complete WORD... : the completions of the last word, one line.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _vellomar
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}
expect() {
  local want=$1
  shift
  local got
  got=$(complete_words "$@")
  if [ "$got" != "$want" ]; then
    echo "completing '$*': got '$got', want '$want'"
    failures=$((failures + 1))
  fi
}
expect "--format=" vellomar --fo
expect "--wait --width=" vellomar --w
expect "132 80" vellomar -w ""
expect "pdf png" vellomar --format = p
expect "raster raw" vellomar --format = ra
expect "png" vellomar --format = pn
expect "--sign" vellomar --si
expect "Legal Letter" vellomar --media = Le
expect "- Study_Printer office" vellomar -P ""
expect "office" vellomar --printer = of
expect "Study_Printer" vellomar -P S
expect "" vellomar --copies ""
[ "$(complete -p vellomar)" = "complete -F _vellomar vellomar" ] || { echo "not registered for vellomar"; failures=$((failures + 1)); }
exit $failures
