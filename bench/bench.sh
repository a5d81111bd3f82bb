#!/bin/sh
# Times horvit against the floor of starting a process here (static, no C
# library, exit(0) only), do-nothing programs on musl and glibc, the job's
# floor (the least horvit's job can cost, bench/job_floor.c) and the date
# commands a user would reach for: wall time, instructions, system calls,
# page faults, peak memory and size; then horvit alone in five zones (names,
# paths and a rule). Every program sees an environment of TZ (and PATH)
# alone. Prints Markdown tables and a verdict on each goal, draws the timed
# rounds in build/bench/rounds.svg, and exits 1 only if a figure misses its
# goal by more than the machine's noise, 2 if it cannot measure.
set -eu
cd "$(dirname "$0")/.."
out=build/bench
mkdir -p "$out"

for preset in native win32; do
	[ -f "build/$preset/CMakeCache.txt" ] || cmake --preset "$preset" >/dev/null
	cmake --build --preset "$preset" >/dev/null
done
cc -O2 -o "$out/rounds" bench/rounds.c
cc -nostdlib -static -s -o "$out/floor" bench/floor.S
musl-gcc -O2 -static -s -o "$out/noop-musl" bench/noop.c
cc -O2 -static -s -o "$out/noop-glibc" bench/noop.c
# At a fixed address, so that it relocates nothing: the least the job can
# cost keeps none of horvit's hardening.
musl-gcc -O2 -static -no-pie -s -o "$out/job-floor" bench/job_floor.c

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
job's floor|$out/job-floor
glibc do-nothing|$out/noop-glibc
horvit|$horvit
GNU date +%T.%3N|$(command -v date) +%T.%3N
BusyBox date +%T|$(command -v busybox) date +%T
uutils date +%T.%N|$uutils_date +%T.%N"
zones=":Europe/Paris :/usr/share/zoneinfo/Europe/Paris :Asia/Hebron :/usr/share/zoneinfo/Asia/Hebron
EST5EDT,M3.2.0,M11.1.0"
job_floor="job's floor"

# The system calls of one run, in $out/trace: TZ=ZONE COMMAND...
trace() {
	tz=$1
	shift
	env -i "$tz" strace -qq -o "$out/trace" "$@" </dev/null >/dev/null 2>&1
}
# The names of the calls, one a line, start-up and exit included.
system_call_names() {
	trace "$@"
	sed -n 's/^\([a-z0-9_]*\)(.*/\1/p' "$out/trace"
}
# The job's floor is the yardstick of horvit's wall time only while it
# makes the calls horvit makes, in the same order: a call added to either
# would be timed in one and not the other.
system_call_names "TZ=$zone" "$out/job-floor" >"$out/job-floor-calls"
system_call_names "TZ=$zone" $horvit >"$out/horvit-calls"
if ! cmp -s "$out/job-floor-calls" "$out/horvit-calls"; then
	echo "bench: in TZ=$zone the job's floor and horvit make different system calls; no yardstick:" >&2
	echo "job's floor | horvit" >&2
	paste -d '|' "$out/job-floor-calls" "$out/horvit-calls" | sed 's/|/ | /' >&2
	exit 2
fi

# Wall time and page faults come from the same runs: every program once a
# round, in an order shuffled afresh each round (bench/rounds.c), so that
# the runs of a round see the same machine and a ratio is taken round by
# round. Prints "figure value" lines: wall:P (ms) and faults:P of the Pth
# command, and P/Q, its wall time over the Qth's in the same round. The
# rounds' own lines are left in KEEP, this run's alone, to be drawn or read
# again.
# Usage: in_rounds ROUNDS KEEP COMMAND..., each command one argument:
# 'TZ=ZONE PROGRAM ARGUMENT...'.
in_rounds() {
	rounds=$1
	keep=$2
	shift 2
	env -i PATH="$PATH" "$out/rounds" 20 "$rounds" "$@" | awk -v keep="$keep" '
	BEGIN { printf "" > keep }
	{
		print > keep
		for (p = 1; 2 * p <= NF; p++) {
			print "wall:" p, $(2 * p - 1) / 1e6
			print "faults:" p, $(2 * p)
			for (q = 1; 2 * q <= NF; q++) print p "/" q, $(2 * p - 1) / $(2 * q - 1)
		}
	}'
}
# Reads "figure value" lines and prints figure|median|low|high for each
# figure, low and high bounding a 95% confidence interval of its median by
# order statistics, which assume nothing of how the values spread: of n
# values sorted, the true median lies below the kth as often as fewer than
# k of n fair coins land heads, so ranks n/2 - 0.98 sqrt(n) and
# n/2 + 1 + 0.98 sqrt(n) leave 2.5% on either side.
median_and_interval() {
	LC_ALL=C sort -k1,1 -k2,2g | awk '
	function report(   spread, low, high) {
		spread = 0.98 * sqrt(n)
		low = int(n / 2 - spread)
		high = int(n / 2 + 1 + spread) + 1
		if (low < 1) low = 1
		if (high > n) high = n
		printf "%s|%s|%s|%s\n", figure, (n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2), v[low], v[high]
	}
	$1 != figure { if (n) report(); figure = $1; n = 0 }
	{ v[++n] = $2 }
	END { if (n) report() }'
}

rounds=${ROUNDS:-1000}
read -r load _ </proc/loadavg
set --
while IFS='|' read -r _ command; do set -- "$@" "TZ=$zone $command"; done <<EOF
$programs
EOF
in_rounds "$rounds" "$out/timed-rounds" "$@" | median_and_interval >"$out/timed"
# The musl do-nothing's page faults beside horvit's in each zone, again
# from the same runs: only its faults are wanted, and their medians hold
# still by 301 rounds.
set -- "$out/noop-musl"
for tz in $zones; do set -- "$@" "TZ=$tz $horvit"; done
in_rounds 301 "$out/zone-fault-rounds" "$@" | median_and_interval >"$out/zone-faults"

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
# Peak memory, the least of five runs: /usr/bin/time counts its own pages
# from before the program starts, which come out 460 or 556 KiB from one
# run to the next, and only ever add.
peak_memory() {
	tz=$1
	shift
	for _ in 1 2 3 4 5; do env -i "$tz" /usr/bin/time -f %M "$@" 2>&1 </dev/null >/dev/null | tail -n 1; done |
		sort -n | head -n 1
}
size_of() { stat -L -c %s "$1"; }

# name|instructions|system calls|peak memory|size
echo "$programs" | while IFS='|' read -r name command; do
	# shellcheck disable=SC2086 # the command's words
	printf '%s|%s|%s|%s|%s\n' "$name" "$(instructions TZ=$zone $command)" "$(system_calls TZ=$zone $command)" \
		"$(peak_memory TZ=$zone $command)" "$(size_of ${command%% *})"
done >"$out/counted"

# horvit in each kind of zone: TZ|system calls|their mapping calls|
# instructions|the line it printed while they were counted
for tz in $zones; do
	printf '%s|%s|%s|%s|%s\n' "$tz" "$(system_calls "TZ=$tz" $horvit)" "$(mapping_calls "TZ=$tz" $horvit)" \
		"$(instructions "TZ=$tz" $horvit)" "$(cat "$out/printed")"
done >"$out/zones"

awk -F'|' -v exe="$exe_size" -v zone="$zone" -v rounds="$rounds" -v load="$load" -v timed="$out/timed" \
	-v job_floor="$job_floor" -v zone_faults="$out/zone-faults" -v zones="$out/zones" -v goals="$out/goals" '
function load_figures(file, prefix,   line, f) {
	while ((getline line < file) > 0) {
		split(line, f, "|")
		median[prefix f[1]] = f[2] + 0
		low[prefix f[1]] = f[3] + 0
		high[prefix f[1]] = f[4] + 0
	}
}
# A figure that moves meets its goal when the whole interval of its median
# is at or under the goal, and misses it only when the whole interval is
# over: in between, the machine'"'"'s noise cannot tell.
function verdict(low, high, goal) {
	if (low > goal) missed = 1
	return low > goal ? "MISSES" : high <= goal ? "meets" : "within noise"
}
# printf'"'"'s share of the instructions that moves with the line printed: a
# field padded with a zero (the milliseconds under 100) costs some 90 more,
# a field that is 0 some 180. The count less this is the line'"'"'s with no
# field padded, the same at any time of day.
function padding(line,   f, n, i, share) {
	n = split(line, f, /[:.]/)
	for (i = 1; i <= n; i++)
		share += f[i] + 0 == 0 ? 180 : f[i] + 0 < (i == 4 ? 100 : 10) ? 90 : 0
	return share
}
# A figure that does not move meets its goal or misses it.
function check(ok) { if (!ok) missed = 1; return ok ? "meets" : "MISSES" }
# horvit at most GOAL times the wall time of the program named AGAINST.
# The row is also left in the goals file, for the picture of the rounds,
# its figures as the row prints them: AGAINST|its number|that of horvit|GOAL|
# median|low|high|verdict.
function wall_time_goal(goal, against, label,   key, said) {
	key = at["horvit"] "/" at[against]
	said = verdict(low[key], high[key], goal)
	printf "| wall time <= %.2fx %s | %.3fx | %.3f to %.3f | %s |\n", goal, label, median[key], low[key], high[key], said
	printf "%s|%d|%d|%.2f|%.3f|%.3f|%.3f|%s\n", against, at[against], at["horvit"], goal, median[key], low[key], high[key], said > goals
}
{ name[NR] = $1; at[$1] = NR; ins[$1] = $2; calls[$1] = $3; mem[$1] = $4; size[$1] = $5 }
END {
	load_figures(timed, "")
	load_figures(zone_faults, "zone ")
	floor = at["floor"]
	noop = at["musl do-nothing"]
	job = at[job_floor]
	printf "TZ=%s; %d rounds; load average %s at the start\n\n", zone, rounds, load
	printf "| program | wall, median | x floor | x musl do-nothing | x %s | instructions | system calls | page faults | peak memory | size |\n", job_floor
	printf "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n"
	for (i = 1; i <= NR; i++) {
		n = name[i]
		printf "| %s | %.3f ms | %.2f | %.2f | %.2f | %d | %d | %g | %d KiB | %d KiB |\n", n, median["wall:" i], median[i "/" floor], median[i "/" noop], median[i "/" job], ins[n], calls[n], median["faults:" i], mem[n], size[n] / 1024
	}
	h = "horvit"
	# The zone rounds ran the musl do-nothing first, then horvit in each zone.
	noop_faults = "zone faults:1"
	printf "\n| horvit, TZ= | system calls | mapping calls | instructions | line printed | page faults |\n|---|---:|---|---:|---|---:|\n"
	most_faults = -1
	while ((getline line < zones) > 0) {
		split(line, z, "|")
		faults = "zone faults:" (++zone_count + 1)
		rule = z[1] !~ /^:/
		printf "| `%s` | %d | %s | %d | `%s` | %g |\n", z[1], z[2], z[3], z[4], z[5], median[faults]
		if (z[2] > (rule ? 8 : 11)) over_calls = over_calls " " z[1]
		if (z[3] != "none") mapping = mapping " " z[1]
		if (z[4] > most_ins) most_ins = z[4]
		if (z[4] - padding(z[5]) > least_ins) least_ins = z[4] - padding(z[5])
		if (median[faults] > most_faults) most_faults = median[faults]
		if (low[faults] > faults_low) faults_low = low[faults]
		if (high[faults] > faults_high) faults_high = high[faults]
	}
	printf "\n| goal | figure | 95%% interval | |\n|---|---:|---|---|\n"
	wall_time_goal(1.40, "floor", "the floor")
	wall_time_goal(1.10, job_floor, "the " job_floor)
	wall_time_goal(0.75, "glibc do-nothing", "static glibc do-nothing")
	wall_time_goal(0.45, "GNU date +%T.%3N", "GNU date")
	printf "| instructions <= 10,000 in every zone | %d at most | %d at a line with no field padded | %s |\n", most_ins, least_ins, verdict(least_ins, most_ins, 10000)
	printf "| system calls <= 11 for a zone file, <= 8 for a rule | %s | exact | %s |\n", over_calls == "" ? "all" : "over:" over_calls, check(over_calls == "")
	printf "| no mmap, munmap, brk, mprotect or fcntl | %s | exact | %s |\n", mapping == "" ? "none" : "in:" mapping, check(mapping == "")
	printf "| page faults <= musl do-nothing (%g) + 2 | %g at most | at most %g to %g; do-nothing %g to %g | %s |\n", median[noop_faults], most_faults, faults_low, faults_high, low[noop_faults], high[noop_faults], verdict(faults_low - high[noop_faults], faults_high - low[noop_faults], 2)
	printf "| stripped native binary <= 64 KiB | %.1f KiB | exact | %s |\n", size[h] / 1024, check(size[h] <= 64 * 1024)
	printf "| peak memory <= 512 KiB | %d KiB | least of five | %s |\n", mem[h], check(mem[h] <= 512)
	printf "| build/win32/horvit.exe <= 20 KiB | %.1f KiB | exact | %s |\n", exe / 1024, check(exe <= 20 * 1024)
	exit missed
}' "$out/counted" || missed=$?

# The picture of the timed rounds, drawn by bench/rounds.gp from the lines
# they left and the table's own figures, handed to it as gnuplot statements.
# It fails with 2, not 1, which says a goal was missed.
echo "$programs" | awk -F'|' -v timed="$out/timed" -v goals="$out/goals" -v data="$out/timed-rounds" \
	-v job_floor="$job_floor" -v rounds="$rounds" -v zone="$zone" -v load="$load" '
function quoted(text) { return "\"" text "\"" }
function listed(label, list, n) { return sprintf("array %s[%d] = [%s]; ", label, n, list) }
{ names = names (NR > 1 ? ", " : "") quoted($1) }
END {
	while ((getline < timed) > 0) if (sub(/^wall:/, "", $1)) wall[$1] = $2
	for (p = 1; p <= NR; p++) walls = walls (p > 1 ? ", " : "") wall[p]
	while ((getline < goals) > 0) if ($1 == job_floor) break
	printf "%s%s", listed("name", names, NR), listed("wall", walls, NR)
	printf "against = %d; horvit = %d; goal = %s; median = %s; low = %s; high = %s; verdict = %s; ", $2, $3, $4, $5, $6, $7, quoted($8)
	printf "data = %s; rounds = %d; zone = %s; load_average = %s\n", quoted(data), rounds, quoted(zone), quoted(load)
}' >"$out/rounds-figures.gp"
gnuplot -e "load '$out/rounds-figures.gp'" ../../bench/rounds.gp >"$out/rounds.svg" || exit 2
exit "${missed:-0}"
