# A front door over the CMake presets (CMakePresets.json): native, win32, win64.

# What the whole suite needs on a Debian machine.
TEST_PACKAGES = cmake make g++ libgtest-dev tzdata \
	g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 \
	groff-base faketime dpkg

# What `make bench` needs besides the build.
BENCH_PACKAGES = cmake make g++ g++-mingw-w64-i686 hyperfine jq valgrind time coreutils

.PHONY: run test bench package deps bench-deps native win32 win64

run: native
	@build/native/horvit

# The program alone; a build directory that `make test` set up keeps its tests.
native:
	@test -f build/native/CMakeCache.txt || cmake --preset native -DBUILD_TESTING=OFF
	cmake --build --preset native --target horvit

win32 win64:
	cmake --preset $@
	cmake --build --preset $@

test: deps
	$(MAKE) --no-print-directory win32 win64
	cmake --preset native -DBUILD_TESTING=ON -DHORVIT_TEST_WINDOWS=ON
	cmake --build --preset native
	ctest --preset native

package: native win32 win64
	cpack --preset native
	cpack --preset win32
	cpack --preset win64

bench: bench-deps
	bench/bench.sh

deps:
	@PACKAGES="$(TEST_PACKAGES)" sh tests/install-packages.sh

bench-deps:
	@PACKAGES="$(BENCH_PACKAGES)" sh tests/install-packages.sh
