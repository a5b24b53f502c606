#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes sure the Debian packages that a make target needs are present.
# Usage: ensure-deps.sh build|test|bench|fuzz|lint|package
# As root it says which are missing and installs them, without the
# packages they only recommend; otherwise it prints the exact apt-get line
# and stops, so nothing half-configured gets built. "build" (make, make run,
# make install) is what the build and the program need; the services the
# tests start private copies of (cupsd, avahi-daemon, with nss-mdns) come
# only with "test".
set -euo pipefail

mode=${1:-build}

# package -> a file whose presence shows it is installed
declare -A probe=(
  [cmake]=/usr/bin/cmake
  [g++]=/usr/bin/g++
  [make]=/usr/bin/make
  [pkg-config]=/usr/bin/pkg-config
  [libncurses-dev]=/usr/include/ncursesw/curses.h
  [libcups2-dev]=/usr/include/cups/cups.h
  [libhpdf-dev]=/usr/include/hpdf.h
  [libpaper-dev]=/usr/include/paper.h
  [libcairo2-dev]=/usr/include/cairo/cairo-ft.h
  [libjpeg-dev]=/usr/include/jpeglib.h
  # what the program recommends: Courier's widths for raster pages
  [fonts-liberation2]=/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf
)
case "$mode" in
  build) ;;
  test | bench)
    probe[libgtest-dev]=/usr/include/gtest/gtest.h
    probe[libvterm-dev]=/usr/include/vterm.h
    # the manual page test formats the page and lints it
    probe[groff-base]=/usr/bin/groff
    probe[mandoc]=/usr/bin/mandoc
    # the bash completion at TAB in a real shell on a terminal, with and
    # without bash-completion's own helpers
    probe[tmux]=/usr/bin/tmux
    probe[bash-completion]=/usr/share/bash-completion/bash_completion
    # the print-queue tests run their own scheduler, with its socket backend
    probe[cups-daemon]=/usr/sbin/cupsd
    probe[cups]=/usr/lib/cups/backend/socket
    probe[cups-client]=/usr/sbin/lpadmin
    # the charmaps and locale sources that the tests make GB18030, Big5 and
    # German (a decimal comma) locales from (localedef, into a temporary
    # LOCPATH)
    probe[locales]=/usr/share/i18n/charmaps/GB18030.gz
    # kitty's terminal type, for the table of terminal families
    probe[kitty-terminfo]=/usr/share/terminfo/x/xterm-kitty
    # driverless printers: CUPS's simulated IPP Everywhere printer, which
    # needs a D-Bus system bus of its own; the filters of a driverless queue
    # and of the text-only driver; pdftotext and pdfinfo to read PDFs back
    probe[cups-ipp-utils]=/usr/sbin/ippeveprinter
    probe[dbus-daemon]=/usr/bin/dbus-daemon
    probe[cups-filters]=/usr/share/cups/drv/cupsfilters.drv
    probe[cups-filters-core-drivers]=/usr/lib/cups/filter/pdftopdf
    probe[poppler-utils]=/usr/bin/pdftotext
    # a fixed-pitch font that is not Courier's, for the raster pages' font test
    probe[fonts-dejavu-core]=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
    # an SVG picture is read back as a real renderer draws it
    probe[librsvg2-bin]=/usr/bin/rsvg-convert
    # a network of the tests' own, where DNS-SD finds printers: namespaces
    # and a veth pair (iproute2), avahi-daemon, and mDNS names (nss-mdns)
    probe[iproute2]=/bin/ip
    probe[avahi-daemon]=/usr/sbin/avahi-daemon
    probe[libnss-mdns]=/lib/$(gcc -dumpmachine)/libnss_mdns4_minimal.so.2
    if [ "$mode" = bench ]; then
      probe[figlet]=/usr/bin/figlet
      probe[sysvbanner]=/usr/bin/sysvbanner
      # raster pages beside Ghostscript's
      probe[ghostscript]=/usr/bin/gs
    fi
    ;;
  fuzz)
    probe[clang]=/usr/bin/clang++
    ;;
  lint)
    probe[clang-format]=/usr/bin/clang-format
    probe[clang-tidy]=/usr/bin/clang-tidy
    ;;
  package)
    # dpkg-buildpackage with debian/ (which names the same build packages)
    probe[build-essential]=/usr/share/build-essential/essential-packages-list
    probe[debhelper]=/usr/bin/dh
    probe[dpkg-dev]=/usr/bin/dpkg-buildpackage
    probe[lintian]=/usr/bin/lintian
    ;;
  *)
    echo "usage: $0 build|test|bench|fuzz|lint|package" >&2
    exit 2
    ;;
esac

missing=()
for pkg in "${!probe[@]}"; do
  [ -e "${probe[$pkg]}" ] || missing+=("$pkg")
done
# libFuzzer's runtime, for whatever machine this is: a target that links shows it.
if [ "$mode" = fuzz ] && [ -e /usr/bin/clang++ ] &&
  ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
  clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
  missing+=(libclang-rt-dev)
fi
[ ${#missing[@]} -eq 0 ] && exit 0

mapfile -t missing < <(printf '%s\n' "${missing[@]}" | LC_ALL=C sort)
install=(apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends)
if [ "$(id -u)" -ne 0 ]; then
  echo "vellomar needs these Debian packages: ${missing[*]}" >&2
  echo "Install them as root with:" >&2
  echo "  sudo apt-get update && sudo ${install[*]} ${missing[*]}" >&2
  exit 1
fi
echo "vellomar ($mode) installs these Debian packages: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -q >&2
"${install[@]}" "${missing[@]}" >&2
# A fuzz runtime that clang++ only finds once it is installed.
if [ "$mode" = fuzz ] && [[ " ${missing[*]} " != *" libclang-rt-dev "* ]] &&
  ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
  clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
  echo "vellomar (fuzz) installs this Debian package: libclang-rt-dev" >&2
  "${install[@]}" libclang-rt-dev >&2
fi
