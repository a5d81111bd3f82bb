#!/bin/sh
# Times horvit against the cheapest program this machine starts (a static C
# main that returns 0) and against `date +%T.%3N`: wall time, instructions,
# peak memory, and the size of the 32-bit Windows executable. Prints a
# Markdown table and exits 1 if a figure misses its goal.
set -eu
cd "$(dirname "$0")/.."
out=build/bench
mkdir -p "$out"

[ -f build/native/CMakeCache.txt ] || cmake --preset native -DBUILD_TESTING=OFF >/dev/null
cmake --build --preset native --target horvit >/dev/null
[ -f build/win32/CMakeCache.txt ] || cmake --preset win32 >/dev/null
cmake --build --preset win32 >/dev/null
cc -O2 -static -o "$out/noop" bench/noop.c

horvit=build/native/horvit
noop=$out/noop
date_cmd='date +%T.%3N'

# One hyperfine call, in rounds that take turns between the three commands,
# so that the shared machine's drift falls on all of them alike.
hyperfine -N --warmup 20 --runs "${RUNS:-100}" --style basic \
	-L prog "$noop,$horvit,$date_cmd" -L round 1,2,3,4,5,6,7,8,9,10 '{prog}' \
	--export-json "$out/wall.json" >&2

# Milliseconds, the median of all of a command's runs: a few slow outliers
# move the mean of a one-millisecond program more than anything it does.
wall() {
	jq -r --arg prog "$1" '[.results[] | select(.parameters.prog == $prog) | .times[]]
		| sort | .[length / 2 | floor] * 1000' "$out/wall.json"
}
instructions() {
	valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
		awk '/Collected/ { print $NF }'
}
# Kilobytes, the largest of five runs.
peak_memory() {
	for _ in 1 2 3 4 5; do /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; done | sort -n | tail -n 1
}

wall_noop=$(wall "$noop") wall_horvit=$(wall "$horvit") wall_date=$(wall "$date_cmd")
ins_noop=$(instructions "$noop") ins_horvit=$(instructions "$horvit") ins_date=$(instructions $date_cmd)
mem_noop=$(peak_memory "$noop") mem_horvit=$(peak_memory "$horvit") mem_date=$(peak_memory $date_cmd)
exe_size=$(stat -c %s build/win32/horvit.exe)

awk -v wn="$wall_noop" -v wh="$wall_horvit" -v wd="$wall_date" \
    -v in_="$ins_noop" -v ih="$ins_horvit" -v id="$ins_date" \
    -v mn="$mem_noop" -v mh="$mem_horvit" -v md="$mem_date" -v exe="$exe_size" '
function check(ok) { if (!ok) missed = 1; return ok ? "meets" : "MISSES" }
BEGIN {
	printf "| | do-nothing (static C) | horvit | date +%%T.%%3N |\n|---|---:|---:|---:|\n"
	printf "| wall time, median | %.3f ms | %.3f ms | %.3f ms |\n", wn, wh, wd
	printf "| instructions | %d | %d | %d |\n", in_, ih, id
	printf "| peak resident memory | %d KiB | %d KiB | %d KiB |\n\n", mn, mh, md
	printf "| goal | figure | |\n|---|---:|---|\n"
	printf "| wall time <= 1.15x do-nothing | %.2fx | %s |\n", wh / wn, check(wh / wn <= 1.15)
	printf "| wall time <= 0.70x date | %.2fx | %s |\n", wh / wd, check(wh / wd <= 0.70)
	printf "| instructions <= 1.25x do-nothing | %.2fx | %s |\n", ih / in_, check(ih / in_ <= 1.25)
	printf "| instructions <= 0.20x date | %.2fx | %s |\n", ih / id, check(ih / id <= 0.20)
	printf "| peak memory <= 1024 KiB | %d KiB | %s |\n", mh, check(mh <= 1024)
	printf "| build/win32/horvit.exe <= 48 KiB | %.1f KiB | %s |\n", exe / 1024, check(exe <= 48 * 1024)
	exit missed
}'
