#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make bench: the program's figures on this machine.
set -euo pipefail
build=${1:-build}
echo "== vellomar on a pseudo-terminal (bench/terminal_bench.cpp)"
"$build/bench/terminal_bench" "${IDLE_SECONDS:-5}"
echo
echo "== print jobs to an ordinary file and a FIFO (bench/print_bench.cpp)"
"$build/bench/print_bench" "${PRINT_JOBS:-2000}"
echo
echo "== a sign beside a banner of the longest message (bench/sign_bench.cpp)"
"$build/bench/sign_bench" "${SIGN_JOBS:-200}"
echo
echo "== raster pages against Ghostscript (bench/raster_bench.cpp)"
"$build/bench/raster_bench" "$(realpath "$build/vellomar")" "${RASTER_RUNS:-40}"
echo
echo "== against FIGlet, the System V banner and /bin/true (bench/peer_bench.cpp)"
"$build/bench/peer_bench" "$(realpath "$build/vellomar")" "$(realpath "$build/bench/cxx_floor")" "${PEER_RUNS:-400}"
echo
echo "== through the print service, against lp (bench/queue_bench.cpp)"
"$build/bench/queue_bench" "$(realpath "$build/vellomar")" "${QUEUE_RUNS:-100}"
