#!/bin/sh
# Times horvit against the floor of starting a process here (static, no C
# library, exit(0) only), do-nothing programs on musl and glibc, and the
# date commands a user would reach for: wall time, instructions, system
# calls, page faults, peak memory and size; then horvit alone in five zones
# (names, paths and a rule). Every program sees an environment of TZ (and
# PATH) alone. Prints Markdown tables and exits 1 if a figure misses its goal.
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

exe_size=$(stat -c %s build/win32/horvit.exe)
# Every program runs from horvit's folder, horvit as ./horvit, as a user
# runs it by a short name: musl's start-up walks argv[0], some five
# instructions a character.
cd build/native
out=../bench
horvit=./horvit
uutils_date=/usr/lib/cargo/bin/coreutils/date
zone=:Europe/Paris
# name|command, in the order of the table.
programs="floor|$out/floor
musl do-nothing|$out/noop-musl
glibc do-nothing|$out/noop-glibc
horvit|$horvit
GNU date +%T.%3N|$(command -v date) +%T.%3N
BusyBox date +%T|$(command -v busybox) date +%T
uutils date +%T.%N|$uutils_date +%T.%N"
commands=$(echo "$programs" | cut -d'|' -f2 | paste -sd, -)

# One hyperfine call, in ten rounds that take turns between the commands, so
# that the shared machine's drift falls on all of them alike.
env -i PATH="$PATH" TZ="$zone" hyperfine -N --warmup 20 --runs "${RUNS:-100}" --style basic \
	-L prog "$commands" -L round 1,2,3,4,5,6,7,8,9,10 '{prog}' \
	--export-json "$out/wall.json" >&2

# Milliseconds, the median of all of a command's runs: a few slow outliers
# move the mean of a one-millisecond program more than anything it does.
wall() {
	jq -r --arg prog "$1" '[.results[] | select(.parameters.prog == $prog) | .times[]]
		| sort | .[length / 2 | floor] * 1000' "$out/wall.json"
}
# The counts below run each program once more in an environment of TZ alone:
# TZ=ZONE COMMAND...
# What the program printed is left in $out/printed: printf's share of
# horvit's instructions moves with the time it prints.
instructions() {
	tz=$1
	shift
	env -i "$tz" valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 </dev/null >"$out/printed" |
		awk '/Collected/ { print $NF }'
}
trace() {
	tz=$1
	shift
	env -i "$tz" strace -qq -o "$out/trace" "$@" </dev/null >/dev/null 2>&1
}
system_calls() {
	trace "$@"
	grep -cv '^+++' "$out/trace"
}
# The calls that map, grow or protect memory, or set flags on a file.
mapping_calls() {
	trace "$@"
	grep -Eo '^(mmap|munmap|brk|mprotect|fcntl)\(' "$out/trace" | tr -d '(' | sort | uniq -c |
		awk '{ printf "%s%s x%d", (NR > 1 ? ", " : ""), $2, $1 } END { if (NR == 0) printf "none" }'
}
# Page faults, the median of five runs, and peak memory, the least: /usr/bin/time
# counts its own pages from before the program starts, which come out 460 or
# 556 KiB from one run to the next, and only ever add.
# Usage: of_five FORMAT median|least TZ=ZONE COMMAND...
of_five() {
	format=$1
	line=3
	[ "$2" = least ] && line=1
	tz=$3
	shift 3
	for _ in 1 2 3 4 5; do env -i "$tz" /usr/bin/time -f "$format" "$@" 2>&1 </dev/null >/dev/null | tail -n 1; done |
		sort -n | sed -n "${line}p"
}
size_of() { stat -L -c %s "$1"; }

echo "$programs" | while IFS='|' read -r name command; do
	# shellcheck disable=SC2086 # the command's words
	printf '%s|%s|%s|%s|%s|%s|%s\n' "$name" "$(wall "$command")" "$(instructions TZ=$zone $command)" \
		"$(system_calls TZ=$zone $command)" "$(of_five %R median TZ=$zone $command)" \
		"$(of_five %M least TZ=$zone $command)" "$(size_of ${command%% *})"
done >"$out/figures"

# horvit in each kind of zone: TZ|system calls|their mapping calls|
# instructions|page faults|the line it printed while they were counted
for tz in :Europe/Paris :/usr/share/zoneinfo/Europe/Paris :Asia/Hebron :/usr/share/zoneinfo/Asia/Hebron \
	EST5EDT,M3.2.0,M11.1.0; do
	printf '%s|%s|%s|%s|%s|%s\n' "$tz" "$(system_calls "TZ=$tz" $horvit)" "$(mapping_calls "TZ=$tz" $horvit)" \
		"$(instructions "TZ=$tz" $horvit)" "$(of_five %R median "TZ=$tz" $horvit)" "$(cat "$out/printed")"
done >"$out/zones"

awk -F'|' -v exe="$exe_size" -v zones="$out/zones" -v zone="$zone" '
function check(ok) { if (!ok) missed = 1; return ok ? "meets" : "MISSES" }
{ name[NR] = $1; wall[$1] = $2; ins[$1] = $3; calls[$1] = $4; faults[$1] = $5; mem[$1] = $6; size[$1] = $7 }
END {
	floor = wall["floor"]
	noop = wall["musl do-nothing"]
	printf "TZ=%s\n\n", zone
	printf "| program | wall, median | x floor | x musl do-nothing | instructions | system calls | page faults | peak memory | size |\n"
	printf "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n"
	for (i = 1; i <= NR; i++) {
		n = name[i]
		printf "| %s | %.3f ms | %.2f | %.2f | %d | %d | %d | %d KiB | %d KiB |\n", n, wall[n], wall[n] / floor, wall[n] / noop, ins[n], calls[n], faults[n], mem[n], size[n] / 1024
	}
	h = "horvit"
	noop_faults = faults["musl do-nothing"]
	printf "\n| horvit, TZ= | system calls | mapping calls | instructions | line printed | page faults |\n|---|---:|---|---:|---|---:|\n"
	while ((getline line < zones) > 0) {
		split(line, z, "|")
		rule = z[1] !~ /^:/
		printf "| `%s` | %d | %s | %d | `%s` | %d |\n", z[1], z[2], z[3], z[4], z[6], z[5]
		if (z[2] > (rule ? 8 : 11)) over_calls = over_calls " " z[1]
		if (z[3] != "none") mapping = mapping " " z[1]
		if (z[4] > 10000) over_ins = over_ins " " z[1]
		if (z[4] > most_ins) most_ins = z[4]
		if (z[5] > noop_faults + 5) over_faults = over_faults " " z[1]
		if (z[5] > most_faults) most_faults = z[5]
	}
	printf "\n| goal | figure | |\n|---|---:|---|\n"
	printf "| wall time <= 1.40x the floor | %.2fx | %s |\n", wall[h] / floor, check(wall[h] / floor <= 1.40)
	printf "| wall time <= 1.15x musl do-nothing | %.2fx | %s |\n", wall[h] / noop, check(wall[h] / noop <= 1.15)
	printf "| wall time <= 0.75x static glibc do-nothing | %.2fx | %s |\n", wall[h] / wall["glibc do-nothing"], check(wall[h] / wall["glibc do-nothing"] <= 0.75)
	printf "| wall time <= 0.45x GNU date | %.2fx | %s |\n", wall[h] / wall["GNU date +%T.%3N"], check(wall[h] / wall["GNU date +%T.%3N"] <= 0.45)
	printf "| instructions <= 10,000 in every zone | %d at most | %s |\n", most_ins, check(over_ins == "")
	printf "| system calls <= 11 for a zone file, <= 8 for a rule | %s | %s |\n", over_calls == "" ? "all" : "over:" over_calls, check(over_calls == "")
	printf "| no mmap, munmap, brk, mprotect or fcntl | %s | %s |\n", mapping == "" ? "none" : "in:" mapping, check(mapping == "")
	printf "| page faults <= musl do-nothing (%d) + 5 | %d at most | %s |\n", noop_faults, most_faults, check(over_faults == "")
	printf "| stripped native binary <= 64 KiB | %.1f KiB | %s |\n", size[h] / 1024, check(size[h] <= 64 * 1024)
	printf "| peak memory <= 512 KiB | %d KiB | %s |\n", mem[h], check(mem[h] <= 512)
	printf "| build/win32/horvit.exe <= 20 KiB | %.1f KiB | %s |\n", exe / 1024, check(exe <= 20 * 1024)
	exit missed
}' "$out/figures"
