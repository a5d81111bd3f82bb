#!/bin/sh
# make fuzz: each of the zone reader's fuzzers for SECONDS, one after the
# other, whatever an earlier one finds, all from one seed (FUZZ_SEED, or a
# new one), each keeping its corpus and what it finds in FUZZ_BUILD/MODE
# (run.sh); then which of them found something.
# usage: run_all.sh FUZZ_BUILD SECONDS
set -eu
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
FUZZ_SEED=${FUZZ_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
export FUZZ_SEED
found=
for mode in zone_files tz_strings differential; do
	"$here/run.sh" "$build/fuzz_$mode" "$mode" "$build/$mode" -max_total_time="$seconds" || found="$found fuzz_$mode"
done
if [ -n "$found" ]; then
	echo "make fuzz: seed $FUZZ_SEED; found something:$found (above: where it is kept and how to replay it)"
	exit 1
fi
echo "make fuzz: seed $FUZZ_SEED; nothing found"
