# A front door over the CMake presets (CMakePresets.json): native, a
# linux-<target> for each other processor Debian releases, win32, win64,
# fuzz (the zone reader's fuzzers), and tests, the suite that runs them all.

# Debian packages, installed without their recommends: each is here for the
# reason beside it, and nothing else comes along.
# The native program: CMake, its compiler (g++ brings cc1plus, which gcc
# runs for C++) and musl's static C library.
RUN_PACKAGES = cmake make g++ musl-tools

# The other Linux builds: Debian's cross compiler and musl for each.
CROSS_PACKAGES = g++-aarch64-linux-gnu musl-dev:arm64 g++-i686-linux-gnu musl-dev:i386 \
	g++-arm-linux-gnueabihf musl-dev:armhf g++-arm-linux-gnueabi musl-dev:armel \
	g++-powerpc64le-linux-gnu musl-dev:ppc64el g++-s390x-linux-gnu musl-dev:s390x \
	g++-mips64el-linux-gnuabi64 musl-dev:mips64el g++-mipsel-linux-gnu musl-dev:mipsel

# The Windows builds: mingw-w64's win32-threads compilers alone, the ones
# Debian's i686-w64-mingw32-g++ and x86_64-w64-mingw32-g++ name.
WINDOWS_PACKAGES = g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32

# The suite besides the builds:
#   libgtest-dev          GoogleTest, which the suite is written in
#   tzdata                the zone files the zone reader is held to glibc on
#   groff-base            the manual page's lint
#   faketime              the reproducible build's second build, days later
#   dpkg zip unzip git    making and reading the release files; the commit's date
#   lintian               checking the Debian packages
#   rpm rpmlint           making the RPMs (rpmbuild), installing one in a scratch
#                         root and unpacking the others (rpm2cpio comes with rpm);
#                         checking them
#   clang libclang-rt-14-dev   the fuzzers: libFuzzer and the sanitizers
#   strace                counting the program's system calls
#   fuse3 libfuse3-dev pkg-config   a file system that hands a zone file
#                         over in parts (tests/serve_in_parts.cpp)
#   qemu-user-static      the other Linux builds, run on this processor
#   wine wine64           the 64-bit Windows build, under Wine here
#   qemu-system-x86 cpio  the virtual machine and its initramfs; cpio also
#                         unpacks the RPMs' payloads
#   wine32:i386           32-bit Wine, which the virtual machine runs
#   wixl msitools         making the Windows installers, and reading them back
#   $(SIGNING_PACKAGES)   signing the release and making its repositories
#   gpgv openssl gnutls-bin softhsm2   the run's own keys: checking OpenPGP
#                         signatures, a certificate authority, and a token
#                         (SoftHSM) that p11tool puts the code-signing key in
#   python3               the HTTP side of the run's own timestamp server
#   dnf zypper            installing from the RPM repository as users do
#   python3-yaml python3-jsonschema   reading the winget and Scoop manifests,
#                         and holding them to their schemas' rules
#   $(PACMAN_PACKAGES)    the pacman repository and the AUR's PKGBUILD, made,
#                         installed from (pacman) and built (makepkg)
TEST_PACKAGES = $(RUN_PACKAGES) $(CROSS_PACKAGES) $(WINDOWS_PACKAGES) libgtest-dev tzdata \
	groff-base faketime dpkg zip unzip git lintian rpm rpmlint clang libclang-rt-14-dev strace \
	fuse3 libfuse3-dev pkg-config qemu-user-static wine wine64 qemu-system-x86 cpio wine32:i386 \
	wixl msitools $(SIGNING_PACKAGES) gpgv openssl gnutls-bin softhsm2 python3 dnf zypper \
	python3-yaml python3-jsonschema $(PACMAN_PACKAGES)

# What `make quicktest` needs: the native and Windows builds, the fuzz
# preset's clang for the sanitizer row, and the suite's tools for those rows.
QUICKTEST_PACKAGES = $(RUN_PACKAGES) $(WINDOWS_PACKAGES) libgtest-dev tzdata groff-base clang \
	libclang-rt-14-dev strace fuse3 libfuse3-dev pkg-config

# What `make package` needs: every build's toolchain and the packers; rpm for
# rpmbuild, and for the Windows installers wixl and msitools (msibuild,
# msiinfo), with faketime to stop their clock at the commit's time; and
# what signs, when it is given keys (packaging/README.md): gpg and its agent,
# rpm's rpmsign, osslsigncode with OpenSSL's engine for a key in a token,
# apt-ftparchive (apt-utils) and createrepo_c for the repositories.
SIGNING_PACKAGES = gpg gpg-agent osslsigncode libengine-pkcs11-openssl apt-utils createrepo-c
# The pacman packages and repository, and the AUR's .SRCINFO: makepkg,
# which needs bsdtar (libarchive-tools) but does not depend on it, zstd for
# the packages, and repo-add (pacman-package-manager).
PACMAN_PACKAGES = makepkg libarchive-tools zstd pacman-package-manager
PACKAGE_PACKAGES = $(RUN_PACKAGES) $(CROSS_PACKAGES) $(WINDOWS_PACKAGES) dpkg rpm zip gzip \
	wixl msitools faketime $(SIGNING_PACKAGES) $(PACMAN_PACKAGES)

# Packages carry the last commit's time, so one commit gives the same bytes.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
export SOURCE_DATE_EPOCH

# What `make bench` needs besides the build; gnuplot-nox draws the picture
# of its rounds (build/bench/rounds.svg), without the X11 and Qt of gnuplot.
BENCH_PACKAGES = $(RUN_PACKAGES) $(WINDOWS_PACKAGES) valgrind time \
	coreutils busybox-static rust-coreutils strace gnuplot-nox

# The Linux builds are those packaging/linux-builds names.
LINUX_PRESETS = $(shell awk '!/^\#/ { print $$1 }' packaging/linux-builds)
PROGRAMS = $(LINUX_PRESETS) win32 win64

# The front door's commands, each in CONTRIBUTING.md's loop; each preset is
# a target too.
COMMANDS = run test quicktest bench package fuzz build-fuzz
.PHONY: $(COMMANDS) $(PROGRAMS) build-tests wine-prefix run-deps deps quicktest-deps package-deps bench-deps

run: run-deps native
	@build/native/horvit

# The builds are independent of one another, so `make test`, `make
# quicktest` and `make package` make them side by side, JOBS jobs at once
# (a processor each), each build's output kept together; the longest, the
# suite and the fuzz preset, start first. Each build's own make takes its
# jobs from the same count (the `+` before its cmake --build), so a long
# build goes on with every processor the others have left.
JOBS ?= $(shell nproc)
BUILDS_AT_ONCE = --no-print-directory -j$(JOBS) --output-sync=target

$(PROGRAMS):
	@test -f build/$@/CMakeCache.txt || cmake --preset $@
	+cmake --build --preset $@

# The virtual machine's 32-bit Wine prefix needs Wine, not a build: made
# beside the builds, it is there when the suite's chain through the virtual
# machine starts, and its test (win32_wine_prefix) finds it made.
test: deps
	$(MAKE) $(BUILDS_AT_ONCE) wine-prefix build-tests build-fuzz $(PROGRAMS)
	ctest --preset tests

# After a change: rebuilds what it touched, then runs the tests labelled
# quick (tests/CMakeLists.txt says which).
quicktest: quicktest-deps
	$(MAKE) $(BUILDS_AT_ONCE) build-tests build-fuzz native win32 win64 \
		FUZZ_TARGETS="--target local_time_at --target local_time_in_many_zones"
	ctest --preset quicktest

# The suite, which runs what the other presets build but needs none of them
# to be built itself.
build-tests:
	@test -f build/tests/CMakeCache.txt || cmake --preset tests
	+cmake --build --preset tests

# A prefix that could not be made leaves the rest of the suite to run: its
# test (win32_wine_prefix) tries again and says why it fails.
wine-prefix:
	@mkdir -p build
	-sh tests/vm/prefix.sh build build/tests/tests/scratch/wine_prefix

package: package-deps
	$(MAKE) $(BUILDS_AT_ONCE) $(PROGRAMS)
	sh packaging/package.sh build build/packages

# All of the fuzz preset, or FUZZ_TARGETS ("--target NAME").
build-fuzz:
	@test -f build/fuzz/CMakeCache.txt || cmake --preset fuzz
	+cmake --build --preset fuzz $(FUZZ_TARGETS)

# Each fuzzer for FUZZ_SECONDS from the corpus it keeps in build/fuzz/<mode>;
# FUZZ_SEED=N starts libFuzzer's random numbers where the run that printed N
# did.
FUZZ_SECONDS ?= 600
fuzz: deps build-fuzz
	tests/fuzz/run_all.sh build/fuzz $(FUZZ_SECONDS)

bench: bench-deps
	bench/bench.sh

run-deps:
	@PACKAGES="$(RUN_PACKAGES)" sh scripts/install-packages.sh

deps:
	@PACKAGES="$(TEST_PACKAGES)" sh scripts/install-packages.sh

quicktest-deps:
	@PACKAGES="$(QUICKTEST_PACKAGES)" sh scripts/install-packages.sh

package-deps:
	@PACKAGES="$(PACKAGE_PACKAGES)" sh scripts/install-packages.sh

bench-deps:
	@PACKAGES="$(BENCH_PACKAGES)" sh scripts/install-packages.sh
