#!/usr/bin/env bash
# Makes sure the Debian packages that building and testing need are present.
# Usage: ensure-deps.sh build|test|fuzz|bench
# As root it installs what is missing; otherwise it prints the exact
# apt-get line and stops, so nothing half-configured gets built.
set -euo pipefail

mode=${1:-build}

# package -> a file whose presence shows it is installed
declare -A probe=(
  [cmake]=/usr/bin/cmake
  [g++]=/usr/bin/g++
  [make]=/usr/bin/make
  [pkg-config]=/usr/bin/pkg-config
  [libncurses-dev]=/usr/include/ncursesw/curses.h
)
if [ "$mode" = test ] || [ "$mode" = fuzz ]; then
  probe[libgtest-dev]=/usr/include/gtest/gtest.h
  probe[libvterm-dev]=/usr/include/vterm.h
  probe[libbenchmark-dev]=/usr/include/benchmark/benchmark.h
fi
if [ "$mode" = bench ]; then
  probe[libgtest-dev]=/usr/include/gtest/gtest.h
  probe[libvterm-dev]=/usr/include/vterm.h
  probe[figlet]=/usr/bin/figlet
  probe[sysvbanner]=/usr/bin/sysvbanner
fi
if [ "$mode" = fuzz ]; then
  probe[clang]=/usr/bin/clang++
  probe[libclang-rt-dev]=/usr/bin/clang++
fi

missing=()
for pkg in "${!probe[@]}"; do
  [ -e "${probe[$pkg]}" ] || missing+=("$pkg")
done
if [ "$mode" = fuzz ] && ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  missing+=(libclang-rt-dev)
fi
[ ${#missing[@]} -eq 0 ] && exit 0

line="apt-get install -y ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "vellomar needs these Debian packages: ${missing[*]}" >&2
  echo "Install them as root with:" >&2
  echo "  sudo apt-get update && sudo $line" >&2
  exit 1
fi
echo "Installing missing packages: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >&2
apt-get install -y -qq "${missing[@]}" >&2
