#!/bin/sh
# Runs the suite's tests of each ROW (a platform, e.g. win64_under_wine or
# linux_s390x_under_qemu) RUNS times, with LOAD busy loops (2 by default)
# beside them, and counts the runs that failed, and those in which Wine
# failed to run a case and the harness ran it again; the output of each is
# kept in build/stress/. FILTER, a GoogleTest filter with ROW for the row,
# chooses the tests: by default all of the row's but the comparison of
# every zone file with glibc, which takes the most time and starts the
# program no way the others do not.
# usage: [LOAD=n] [FILTER=...] stress.sh RUNS ROW...
set -eu
[ $# -ge 2 ] || {
	echo "usage: [LOAD=n] [FILTER=...] $0 RUNS ROW..." >&2
	exit 2
}
cd "$(dirname "$0")/.."
root=$(pwd)
runs=$1
shift
suite=build/tests/tests/horvit_tests
prefix=$root/build/tests/tests/wineprefix
out=build/stress
[ -x "$suite" ] || {
	echo "$suite is missing: run make test first" >&2
	exit 1
}
mkdir -p "$out"

. tests/busy_loops.sh
stop() {
	stop_busy_loops
	WINELOADER=/usr/lib/wine/wine64 sh tests/wine/server.sh stop "$prefix" 2>/dev/null || true
}
trap stop EXIT
trap 'exit 130' INT TERM
# The Wine rows share one server, as in the suite.
WINELOADER=/usr/lib/wine/wine64 sh tests/wine/server.sh start "$prefix"

for row in "$@"; do
	filter=$(echo "${FILTER:-*/ROW:-ZoneReader.AgreesWithGlibcOnEveryZoneFile/*}" | sed "s|ROW|$row|g")
	failed=0
	again=0
	n=1
	start=$(date +%s)
	while [ "$n" -le "$runs" ]; do
		if ! "$suite" --gtest_filter="$filter" >"$out/run.log" 2>&1; then
			failed=$((failed + 1))
			mv "$out/run.log" "$out/$row-$n.log"
			grep -E '^\[  FAILED  \].*/' "$out/$row-$n.log" | sed "s/^/  run $n: /" | sort -u
		elif grep -q '^Wine said' "$out/run.log"; then
			again=$((again + 1))
			mv "$out/run.log" "$out/$row-$n-again.log"
			echo "  run $n: a case ran again"
		fi
		n=$((n + 1))
	done
	echo "$row: $failed of $runs runs failed, $again passed with a case run again ($(($(date +%s) - start)) s, load ${LOAD:-2})"
done
