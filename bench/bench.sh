#!/bin/sh
# Times horvit against the floor of starting a process here (static, no C
# library, exit(0) only), do-nothing programs on musl and glibc, and the
# date commands a user would reach for: wall time, instructions, peak memory
# and size. Prints Markdown tables and exits 1 if a figure misses its goal.
set -eu
cd "$(dirname "$0")/.."
out=build/bench
mkdir -p "$out"

for preset in native win32; do
	[ -f "build/$preset/CMakeCache.txt" ] || cmake --preset "$preset" >/dev/null
	cmake --build --preset "$preset" >/dev/null
done
cc -nostdlib -static -s -o "$out/floor" bench/floor.S
musl-gcc -O2 -static -s -o "$out/noop-musl" bench/noop.c
cc -O2 -static -s -o "$out/noop-glibc" bench/noop.c

horvit=build/native/horvit
uutils_date=/usr/lib/cargo/bin/coreutils/date
# name|command, in the order of the table.
programs="floor|$out/floor
musl do-nothing|$out/noop-musl
glibc do-nothing|$out/noop-glibc
horvit|$horvit
GNU date +%T.%3N|date +%T.%3N
BusyBox date +%T|busybox date +%T
uutils date +%T.%N|$uutils_date +%T.%N"
commands=$(echo "$programs" | cut -d'|' -f2 | paste -sd, -)

# One hyperfine call, in ten rounds that take turns between the commands, so
# that the shared machine's drift falls on all of them alike.
hyperfine -N --warmup 20 --runs "${RUNS:-100}" --style basic \
	-L prog "$commands" -L round 1,2,3,4,5,6,7,8,9,10 '{prog}' \
	--export-json "$out/wall.json" >&2

# Milliseconds, the median of all of a command's runs: a few slow outliers
# move the mean of a one-millisecond program more than anything it does.
wall() {
	jq -r --arg prog "$1" '[.results[] | select(.parameters.prog == $prog) | .times[]]
		| sort | .[length / 2 | floor] * 1000' "$out/wall.json"
}
instructions() {
	valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 </dev/null >/dev/null |
		awk '/Collected/ { print $NF }'
}
# Kilobytes, the median of five runs.
peak_memory() {
	for _ in 1 2 3 4 5; do /usr/bin/time -f %M "$@" 2>&1 </dev/null >/dev/null | tail -n 1; done | sort -n | sed -n 3p
}
size_of() { stat -L -c %s "$(command -v "$1")"; }

echo "$programs" | while IFS='|' read -r name command; do
	# shellcheck disable=SC2086 # the command's words
	printf '%s|%s|%s|%s|%s\n' "$name" "$(wall "$command")" "$(instructions $command)" \
		"$(peak_memory $command)" "$(size_of ${command%% *})"
done >"$out/figures"

awk -F'|' -v exe="$(stat -c %s build/win32/horvit.exe)" '
function check(ok) { if (!ok) missed = 1; return ok ? "meets" : "MISSES" }
{ name[NR] = $1; wall[$1] = $2; ins[$1] = $3; mem[$1] = $4; size[$1] = $5 }
END {
	floor = wall["floor"]
	printf "| program | wall, median | x floor | instructions | peak memory | size |\n"
	printf "|---|---:|---:|---:|---:|---:|\n"
	for (i = 1; i <= NR; i++) {
		n = name[i]
		printf "| %s | %.3f ms | %.2f | %d | %d KiB | %d KiB |\n", n, wall[n], wall[n] / floor, ins[n], mem[n], size[n] / 1024
	}
	h = "horvit"
	printf "\n| goal | figure | |\n|---|---:|---|\n"
	printf "| wall time <= 1.40x the floor | %.2fx | %s |\n", wall[h] / floor, check(wall[h] / floor <= 1.40)
	printf "| wall time <= 0.75x static glibc do-nothing | %.2fx | %s |\n", wall[h] / wall["glibc do-nothing"], check(wall[h] / wall["glibc do-nothing"] <= 0.75)
	printf "| wall time <= 0.45x GNU date | %.2fx | %s |\n", wall[h] / wall["GNU date +%T.%3N"], check(wall[h] / wall["GNU date +%T.%3N"] <= 0.45)
	printf "| instructions <= 10,000 | %d | %s |\n", ins[h], check(ins[h] <= 10000)
	printf "| stripped native binary <= 64 KiB | %.1f KiB | %s |\n", size[h] / 1024, check(size[h] <= 64 * 1024)
	printf "| peak memory <= 512 KiB | %d KiB | %s |\n", mem[h], check(mem[h] <= 512)
	printf "| build/win32/horvit.exe <= 20 KiB | %.1f KiB | %s |\n", exe / 1024, check(exe <= 20 * 1024)
	exit missed
}' "$out/figures"
