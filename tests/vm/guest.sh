#!/bin/sh
# Inside the virtual machine: takes the host's clock, then makes the 32-bit
# Wine prefix (prefix) or runs the cases in the one made before (cases).
# usage: guest.sh prefix BUILD_DIR RUN_DIR
#        guest.sh cases BUILD_DIR RUN_DIR RUN_CASES
set -eu
mode=$1
build=$2
run=$3
# Each step with the guest's seconds since its kernel started, which the
# host prints as what each step took.
step() {
	echo "$1" >"$run/step"
	echo "$1 $(cut -d' ' -f1 /proc/uptime)" >>"$run/steps"
}

# The emulated clock counts whole seconds; a file made on the host's share
# carries the host's time to the nanosecond.
step clock
rm -f "$run/clock"
: >"$run/clock"
date -s "@$(stat -c %.9Y "$run/clock")" >/dev/null

export HOME=/tmp WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
prefix=$build/vm/wineprefix-win32

case $mode in
prefix)
	# Made in memory: written over 9p, file by file, the prefix's 600 MB
	# took longer than the whole of Wine's work. Wine's own errors are kept.
	step prefix
	made=/run/wineprefix
	mkdir -p "$made"
	mount -t tmpfs -o size=1536m prefix "$made"
	date +%s.%N >"$run/prefix.started"
	export WINEDEBUG=err+all
	WINEARCH=win32 WINEPREFIX=$made wineboot --init >"$run/wine.log" 2>&1
	WINEPREFIX=$made wineserver -w
	# Wine goes on without a boot that outlasts its limit, and the prefix
	# it leaves is not whole.
	if grep -q 'boot event wait timed out' "$run/wine.log"; then
		echo "Wine's boot outlasted its own limit" >>"$run/wine.log"
		exit 1
	fi
	date +%s.%N >"$run/prefix.done"
	# To the host in one stream, in records as large as a 9p message: in
	# tar's own 10 KiB ones this took nine times as long.
	step carry
	tar -C "$made" -b 1000 -cf "$run/wineprefix.tar" .
	;;
cases)
	# Every run starts from the same prefix: the cached one, read-only, under
	# a layer in memory that takes the run's writes.
	step cases
	export WINEDEBUG=-all
	mkdir -p /run/wine/upper /run/wine/work /run/wine/prefix
	mount -t overlay wine -o "lowerdir=$prefix,upperdir=/run/wine/upper,workdir=/run/wine/work" /run/wine/prefix
	export WINEPREFIX=/run/wine/prefix
	# One server for all the cases: each would otherwise start its own.
	wineserver -p
	"$4" "$run/cases" "$run/results"
	wineserver -k || true
	;;
esac
step done
