#!/usr/bin/env bash
# make fuzz: runs every fuzz target for a bounded time on its seed corpus.
# FUZZ_SECONDS sets the time per target (default 60).
set -euo pipefail
build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
here=$(cd "$(dirname "$0")" && pwd)
status=0
for target in line_entry key_decoder band_layout band_render; do
  work=$(mktemp -d)
  cp -r "$here/corpus/$target/." "$work/" 2>/dev/null || true
  echo "== $target: $seconds s"
  if ! "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$build/${target}-" "$work" 2>&1 | grep -E 'stat::number_of_executed_units|Done|ERROR|SUMMARY|broken'; then
    :
  fi
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  rm -rf "$work"
done
exit $status
