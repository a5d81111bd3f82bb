#!/bin/sh
# Runs a zone reader fuzzer from a starting corpus, then replays the
# committed findings. New inputs and crashing ones go to SCRATCH, emptied
# first, never into the starting corpus; libFuzzer's random numbers start at
# the same place every time, so that with -runs every run of one build tries
# the same inputs.
# usage: run.sh FUZZER zone_files|tz_strings|differential SCRATCH [LIBFUZZER FLAGS...]
set -eu
[ $# -ge 3 ] || {
	echo "usage: run.sh FUZZER zone_files|tz_strings|differential SCRATCH [LIBFUZZER FLAGS...]" >&2
	exit 2
}
fuzzer=$1
mode=$2
scratch=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$scratch"
mkdir -p "$scratch/corpus" "$scratch/rules"

case $mode in
zone_files)
	starting="$here/../zones /usr/share/zoneinfo"
	;;
tz_strings)
	# A list of odd rules and tzdata's footers, a file each.
	{
		cat "$here/rules.txt"
		find /usr/share/zoneinfo -type f -exec tail -q -n 1 {} + | grep -a '^[<A-Za-z]' | sort -u
	} | awk -v folder="$scratch/rules" '{ printf "%s", $0 > (folder "/" NR) }'
	starting=$scratch/rules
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

# -max_len above the program's 64 KiB buffer: files that fill it are tried too.
# shellcheck disable=SC2086 # lists of folders
"$fuzzer" -seed=1 -max_len=70000 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
	-artifact_prefix="$scratch/" "$@" "$scratch/corpus" $starting

findings=$here/findings/$mode
if [ -d "$findings" ]; then
	"$fuzzer" "$findings"/*
fi
