#!/bin/sh
# Runs one of the zone reader's fuzzers from its own corpus and the starting
# one, then replays the committed findings. FOLDER keeps what it finds from
# run to run:
#   corpus/     the inputs that reached new code, which the next run starts
#               from too; merged (-merge=1) once it holds over 1000 inputs and
#               twice as many as after its last merge, so that it stays small;
#   artifacts/  the inputs that crashed, leaked or ran out of time, which no
#               run removes.
# FUZZ_SEED starts libFuzzer's random numbers (at a new number, printed, when
# it is unset): with one FUZZ_SEED, the same corpus and -runs, every run tries
# the same inputs.
# Exits 1 while anything found is kept in artifacts/, or a finding fails.
# usage: run.sh FUZZER zone_files|tz_strings|differential FOLDER [LIBFUZZER FLAGS...]
set -eu
[ $# -ge 3 ] || {
	echo "usage: run.sh FUZZER zone_files|tz_strings|differential FOLDER [LIBFUZZER FLAGS...]" >&2
	exit 2
}
fuzzer=$1
mode=$2
folder=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
start=${FUZZ_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
mkdir -p "$folder/corpus" "$folder/artifacts"

case $mode in
zone_files)
	starting="$here/../zones /usr/share/zoneinfo"
	;;
tz_strings)
	# A list of odd rules and tzdata's footers, a file each.
	rm -rf "$folder/rules"
	mkdir "$folder/rules"
	{
		cat "$here/rules.txt"
		find /usr/share/zoneinfo -type f -exec tail -q -n 1 {} + | grep -a '^[<A-Za-z]' | sort -u
	} | awk -v folder="$folder/rules" '{ printf "%s", $0 > (folder "/" NR) }'
	starting=$folder/rules
	;;
differential)
	# Its bytes are choices, not a file: it starts from nothing.
	starting=
	;;
*)
	echo "run.sh: no mode $mode" >&2
	exit 2
	;;
esac

echo "fuzz_$mode: FUZZ_SEED=$start, from $(ls "$folder/corpus" | wc -l) inputs of its own"
# -max_len above the program's 64 KiB buffer: files that fill it are tried too.
limits="-max_len=70000 -timeout=10 -rss_limit_mb=2048"
# What the differential fuzzer writes for glibc to read stays in FOLDER too,
# left behind where it stops on a disagreement.
mkdir -p "$folder/tmp"
status=0
# shellcheck disable=SC2086 # lists of flags and folders
TMPDIR=$folder/tmp "$fuzzer" -seed="$start" $limits -print_final_stats=1 -artifact_prefix="$folder/artifacts/" \
	"$@" "$folder/corpus" $starting || status=1

inputs=$(ls "$folder/corpus" | wc -l)
last_merge=$(cat "$folder/merged" 2>/dev/null || echo 0)
if [ "$inputs" -gt 1000 ] && [ "$inputs" -gt $((2 * last_merge)) ]; then
	rm -rf "$folder/merging"
	mkdir "$folder/merging"
	# shellcheck disable=SC2086
	if TMPDIR=$folder/tmp "$fuzzer" -merge=1 $limits -artifact_prefix="$folder/artifacts/" "$folder/merging" \
		"$folder/corpus" >"$folder/merge.log" 2>&1; then
		rm -rf "$folder/corpus"
		mv "$folder/merging" "$folder/corpus"
		ls "$folder/corpus" | wc -l >"$folder/merged"
		echo "fuzz_$mode: corpus merged from $inputs inputs to $(cat "$folder/merged")"
	else
		echo "fuzz_$mode: the merge failed, the corpus stays as it was: $folder/merge.log"
	fi
fi

findings=$here/findings/$mode
if [ -d "$findings" ]; then
	"$fuzzer" "$findings"/* || status=1
fi

kept=$(find "$folder/artifacts" -type f | LC_ALL=C sort)
if [ -n "$kept" ]; then
	echo "fuzz_$mode keeps what it found, until someone removes it:"
	echo "$kept" | sed 's/^/  /'
	echo "Replay one with $fuzzer FILE. Once it is fixed, commit the file to tests/fuzz/findings/$mode/ and remove it here."
	status=1
fi
exit $status
