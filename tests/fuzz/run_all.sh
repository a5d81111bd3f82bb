#!/bin/sh
# make fuzz: each of the zone reader's fuzzers for SECONDS, one after the
# other, whatever an earlier one finds, all from one start of libFuzzer's
# random numbers (FUZZ_SEED, or a new one), each keeping its corpus and what
# it finds in FUZZ_BUILD/MODE (run.sh); then which of them found something.
# FUZZ_SEED starts the random numbers at one place, but each run starts from
# the corpus the runs before it left, and stops on time: FUZZ_SEED repeats a
# run exactly only with the corpus it started from and -runs.
# usage: run_all.sh FUZZ_BUILD SECONDS
set -eu
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
FUZZ_SEED=${FUZZ_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
export FUZZ_SEED
found=
for mode in zone_files tz_strings differential; do
	[ -x "$build/fuzz_$mode" ] || {
		echo "make fuzz: $build/fuzz_$mode is missing: make build-fuzz makes it" >&2
		exit 2
	}
	"$here/run.sh" "$build/fuzz_$mode" "$mode" "$build/$mode" -max_total_time="$seconds" || found="$found fuzz_$mode"
done
if [ -n "$found" ]; then
	echo "make fuzz: FUZZ_SEED=$FUZZ_SEED; found something:$found (above: where it is kept and how to replay it)"
	exit 1
fi
echo "make fuzz: FUZZ_SEED=$FUZZ_SEED; nothing found"
