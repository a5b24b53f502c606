# SPDX-License-Identifier: MIT
# Thin wrapper around CMake; every target first makes sure the needed
# Debian packages are there.
BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX  ?= /usr/local
# Warnings are errors for everything built from the tree; a packager with
# another compiler can say WERROR=OFF.
WERROR  ?= ON
# The flags given to make or in the environment (CPPFLAGS and CXXFLAGS for
# every compile, LDFLAGS for every link) come after the build's own, so
# they win: CMake itself reads no CPPFLAGS.
CONFIGURE = -DVELLOMAR_WERROR=$(WERROR) -DCMAKE_CXX_FLAGS='$(strip $(CPPFLAGS) $(CXXFLAGS))' \
  -DCMAKE_EXE_LINKER_FLAGS='$(strip $(LDFLAGS))'
# Only the build's own progress: no "Entering directory" lines from the
# makes that cmake runs below this one.
MAKEFLAGS += --no-print-directory

.PHONY: all deps run test check bench fuzz lint install uninstall package picture clean

# The program, its helpers and its manual page: what make install installs.
all: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CONFIGURE) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target vellomar vellomar-cups vellomar-pdf vellomar-raster vellomar-picture docs

deps:
	@scripts/ensure-deps.sh build

run: all
	./$(BUILD)/vellomar

# The picture the README shows, made again by the program itself.
picture: all
	./$(BUILD)/vellomar --sign --format=png -o doc/sign.png 'Hello, world!'

test:
	@scripts/ensure-deps.sh test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVELLOMAR_TESTS=ON $(CONFIGURE) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer.
check:
	@scripts/ensure-deps.sh test
	cmake -S . -B build-check -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLOMAR_TESTS=ON -DVELLOMAR_SANITIZE=ON $(CONFIGURE) >/dev/null
	cmake --build build-check -j $(JOBS)
	cd build-check && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  ctest --output-on-failure -j $(JOBS)

bench:
	@scripts/ensure-deps.sh bench
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVELLOMAR_TESTS=ON $(CONFIGURE) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	bench/run.sh $(BUILD)

fuzz:
	@scripts/ensure-deps.sh fuzz
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLOMAR_FUZZ=ON $(CONFIGURE) >/dev/null
	cmake --build build-fuzz -j $(JOBS)
	fuzz/run.sh build-fuzz

# clang-format and clang-tidy over the sources.
lint:
	@scripts/ensure-deps.sh lint
	@scripts/ensure-deps.sh test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVELLOMAR_TESTS=ON $(CONFIGURE) >/dev/null
	scripts/lint.sh $(BUILD)

# PREFIX (default /usr/local) and DESTDIR choose where.
install: all
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# Removes what make install puts there with the same PREFIX and DESTDIR.
uninstall: all
	scripts/uninstall.sh $(BUILD) '$(PREFIX)' '$(DESTDIR)'

# The Debian package, made as a distribution makes it (dpkg-buildpackage
# with debian/) in a copy of the tree, and checked with lintian.
package:
	@scripts/ensure-deps.sh build
	@scripts/ensure-deps.sh package
	scripts/package.sh $(BUILD)

clean:
	rm -rf $(BUILD) build-fuzz build-check
