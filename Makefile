# A front door over the CMake presets (CMakePresets.json): native, a
# linux-<target> for each other processor Debian releases, win32, win64,
# fuzz (the zone reader's fuzzers), and tests, the suite that runs them all.

# What the native program needs; g++ brings cc1plus, which gcc runs for C++.
RUN_PACKAGES = cmake make g++ musl-tools

# Debian's cross compiler and musl for each other Linux target.
CROSS_PACKAGES = g++-aarch64-linux-gnu musl-dev:arm64 g++-i686-linux-gnu musl-dev:i386 \
	g++-arm-linux-gnueabihf musl-dev:armhf g++-arm-linux-gnueabi musl-dev:armel \
	g++-powerpc64le-linux-gnu musl-dev:ppc64el g++-s390x-linux-gnu musl-dev:s390x \
	g++-mips64el-linux-gnuabi64 musl-dev:mips64el g++-mipsel-linux-gnu musl-dev:mipsel

# What the whole suite needs besides; LEAN_ ones come without recommends.
TEST_PACKAGES = $(RUN_PACKAGES) $(CROSS_PACKAGES) libgtest-dev tzdata groff-base faketime dpkg \
	g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 \
	qemu-user-static strace zip unzip lintian git clang libclang-rt-14-dev
TEST_LEAN_PACKAGES = qemu-system-x86 wine32:i386 cpio

# What `make package` needs: every build's toolchain and the packers.
PACKAGE_PACKAGES = $(RUN_PACKAGES) $(CROSS_PACKAGES) g++-mingw-w64-i686 g++-mingw-w64-x86-64 \
	dpkg zip gzip

# Packages carry the last commit's time, so one commit gives the same bytes.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
export SOURCE_DATE_EPOCH

# What `make bench` needs besides the build.
BENCH_PACKAGES = $(RUN_PACKAGES) g++-mingw-w64-i686 hyperfine jq valgrind time \
	coreutils busybox-static rust-coreutils strace

# The Linux builds are those packaging/linux-builds names.
LINUX_PRESETS = $(shell awk '!/^\#/ { print $$1 }' packaging/linux-builds)
PROGRAMS = $(LINUX_PRESETS) win32 win64

.PHONY: run test bench package fuzz $(PROGRAMS) build-fuzz run-deps deps package-deps bench-deps

run: run-deps native
	@build/native/horvit

$(PROGRAMS):
	@test -f build/$@/CMakeCache.txt || cmake --preset $@
	cmake --build --preset $@

test: deps
	$(MAKE) --no-print-directory $(PROGRAMS) build-fuzz
	cmake --preset tests
	cmake --build --preset tests
	ctest --preset tests

package: package-deps
	$(MAKE) --no-print-directory $(PROGRAMS)
	sh packaging/package.sh build build/packages

build-fuzz:
	@test -f build/fuzz/CMakeCache.txt || cmake --preset fuzz
	cmake --build --preset fuzz

# Each fuzzer for FUZZ_SECONDS from its starting corpus; what it finds is in build/fuzz/<mode>.
FUZZ_SECONDS ?= 600
fuzz: deps build-fuzz
	for mode in zone_files tz_strings; do \
		tests/fuzz/run.sh build/fuzz/fuzz_$$mode $$mode build/fuzz/$$mode -max_total_time=$(FUZZ_SECONDS) || exit; \
	done

bench: bench-deps
	bench/bench.sh

run-deps:
	@PACKAGES="$(RUN_PACKAGES)" sh tests/install-packages.sh

deps:
	@PACKAGES="$(TEST_PACKAGES)" LEAN_PACKAGES="$(TEST_LEAN_PACKAGES)" sh tests/install-packages.sh

package-deps:
	@PACKAGES="$(PACKAGE_PACKAGES)" sh tests/install-packages.sh

bench-deps:
	@PACKAGES="$(BENCH_PACKAGES)" sh tests/install-packages.sh
