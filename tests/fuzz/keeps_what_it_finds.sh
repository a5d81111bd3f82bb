#!/bin/sh
# run.sh from one run to the next: the corpus a fuzzer grew is where the next
# run starts, and an input it found stays, listed, with the run failing,
# until someone removes it.
# usage: keeps_what_it_finds.sh RUN_SH FUZZER FOLDER
set -eu
run_sh=$1
fuzzer=$2
folder=$3
fail() {
	echo "FAIL: $*" >&2
	exit 1
}
fuzz() { # FUZZ_SEED LOG: a short run of the tz_strings fuzzer in FOLDER; its status
	status=0
	FUZZ_SEED=$1 sh "$run_sh" "$fuzzer" tz_strings "$folder" -runs=2000 >"$2" 2>&1 || status=$?
	return 0
}
rm -rf "$folder" "$folder".*.log
mkdir -p "$folder/artifacts"
echo "an input found before" >"$folder/artifacts/crash-found-before"

fuzz 1 "$folder.1.log"
[ "$status" -ne 0 ] || fail "the run exited 0 with a finding kept: $(cat "$folder.1.log")"
[ -f "$folder/artifacts/crash-found-before" ] || fail "the run removed the finding"
grep -q "crash-found-before" "$folder.1.log" || fail "the run did not list the finding: $(cat "$folder.1.log")"
grown=$(ls "$folder/corpus" | wc -l)
[ "$grown" -gt 0 ] || fail "the run kept no corpus"

rm "$folder/artifacts/crash-found-before"
fuzz 2 "$folder.2.log"
[ "$status" -eq 0 ] || fail "the run failed with nothing found: $(cat "$folder.2.log")"
grep -q "from $grown inputs of its own" "$folder.2.log" ||
	fail "the second run did not start from the $grown inputs the first kept: $(cat "$folder.2.log")"
echo "make fuzz keeps what it finds: as expected"
