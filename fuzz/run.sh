#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make fuzz: runs every fuzz target for a bounded time on a copy of its seed
# corpus. FUZZ_SECONDS sets the time per target (default 60). Fails when a
# target finds a crash; the input is kept beside the build as <target>-crash-*.
set -uo pipefail
build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
here=$(cd "$(dirname "$0")" && pwd)
status=0
# GB18030 and Big5 locales for the text decoder, made as the tests make them.
locales=$(mktemp -d)
trap 'rm -rf "$locales"' EXIT
localedef -c -f GB18030 -i zh_CN "$locales/zh_CN.GB18030" >/dev/null 2>&1 || true
localedef -c -f BIG5 -i zh_TW "$locales/zh_TW.BIG5" >/dev/null 2>&1 || true
export LOCPATH=$locales
# glibc keeps what it makes of LOCPATH (tests/lsan.supp says so).
export LSAN_OPTIONS=suppressions=$here/../tests/lsan.supp
for target in line_entry key_decoder band_layout band_render text_decoder terminfo_check terminal_answer program; do
  work=$(mktemp -d)
  if [ -d "$here/corpus/$target" ]; then cp -r "$here/corpus/$target/." "$work/"; fi
  log="$build/$target.log"
  "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/${target}-" "$work" >"$log" 2>&1
  rc=$?
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
  if [ $rc -eq 0 ]; then
    echo "$target: $seconds s, $runs inputs, nothing found"
  else
    echo "$target: FAILED after $runs inputs (exit $rc); see $log"
    grep -E 'broken:|ERROR|SUMMARY' "$log" | head -5
    status=1
  fi
  rm -rf "$work"
done
exit $status
