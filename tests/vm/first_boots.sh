#!/bin/sh
# Makes the kernel, the initramfs and the 32-bit Wine prefix from nothing
# RUNS times, as every fresh clone does once, with LOAD busy loops (2 by default) beside it and the virtual
# machine given VM_PROCESSORS processors (1 by default); counts the failures
# and gives the least, median and most seconds of Wine's boot (its own limit
# is 300) and of the whole step. Each run's files are kept in build/stress/.
# usage: [LOAD=n] [VM_PROCESSORS=n] first_boots.sh RUNS
set -eu
[ $# -eq 1 ] || {
	echo "usage: [LOAD=n] [VM_PROCESSORS=n] $0 RUNS" >&2
	exit 2
}
cd "$(dirname "$0")/../.."
runs=$1
out=build/stress/first-boots
rm -rf "$out"
mkdir -p "$out"
: >"$out/step-seconds"
: >"$out/wine-seconds"
. tests/busy_loops.sh
trap stop_busy_loops EXIT
trap 'exit 130' INT TERM

# The least, the median and the most of a column of numbers.
spread() { sort -n | awk '{ v[NR] = $1 } END { if (NR) printf "%s / %s / %s", v[1], v[int((NR + 1) / 2)], v[NR] }'; }

failed=0
n=1
while [ "$n" -le "$runs" ]; do
	rm -rf build/vm
	run=$out/$n
	started=$(date +%s)
	if sh tests/vm/prefix.sh build "$run" >"$run.log" 2>&1; then
		echo "$(($(date +%s) - started))" >>"$out/step-seconds"
		cat "$run/wine-seconds" >>"$out/wine-seconds"
		echo "  run $n: $(tail -n 1 "$run.log")"
	else
		failed=$((failed + 1))
		echo "  run $n failed:"
		sed 's/^/    /' "$run.log"
	fi
	n=$((n + 1))
done
echo "first boots: $failed of $runs failed (load ${LOAD:-2}, ${VM_PROCESSORS:-1} processors);" \
	"Wine's boot least/median/most $(spread <"$out/wine-seconds") s of its 300 s;" \
	"the whole step $(spread <"$out/step-seconds") s"
[ "$failed" -eq 0 ]
