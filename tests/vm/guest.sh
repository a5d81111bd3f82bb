#!/bin/sh
# Inside the virtual machine: takes the host's clock, makes the 32-bit Wine
# prefix once, and runs the cases under one Wine server.
# usage: guest.sh BUILD_DIR RUN_DIR RUN_CASES
set -eu
build=$1
run=$2
run_cases=$3
step() { echo "$1" >"$run/step"; }

# The emulated clock counts whole seconds; a file made on the host's share
# carries the host's time to the nanosecond.
step clock
rm -f "$run/clock"
: >"$run/clock"
date -s "@$(stat -c %.9Y "$run/clock")" >/dev/null

export HOME=/tmp WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
prefix=$build/vm/wineprefix-win32
if [ ! -d "$prefix" ]; then
	step prefix
	rm -rf "$prefix.tmp"
	WINEARCH=win32 WINEPREFIX=$prefix.tmp wineboot --init
	WINEPREFIX=$prefix.tmp wineserver -w
	mv "$prefix.tmp" "$prefix"
fi

# Every run starts from the same prefix: the cached one, read-only, under a
# layer in memory that takes the run's writes.
step cases
mkdir -p /run/wine/upper /run/wine/work /run/wine/prefix
mount -t overlay wine -o "lowerdir=$prefix,upperdir=/run/wine/upper,workdir=/run/wine/work" /run/wine/prefix
export WINEPREFIX=/run/wine/prefix
# One server for all the cases: each would otherwise start its own.
wineserver -p
"$run_cases" "$run/cases" "$run/results"
wineserver -k || true
step done
