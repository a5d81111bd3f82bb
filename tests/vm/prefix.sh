#!/bin/sh
# Makes the 32-bit Wine prefix that every boot's cases start from, once per
# build folder: in a boot of its own, then unpacked into BUILD_DIR/vm.
# usage: prefix.sh BUILD_DIR RUN_DIR [LIMIT_SECONDS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
prefix=$build/vm/wineprefix-win32
if [ -d "$prefix" ]; then
	echo "virtual machine: the Wine prefix is cached in $prefix"
	exit 0
fi
mkdir -p "$2"
run=$(cd "$2" && pwd)
rm -f "$run/prefix.started" "$run/prefix.done" "$run/wine-seconds" "$run/wine.log" "$run/wineprefix.tar"

# Wine waits five minutes for a new prefix's boot; the limit leaves the
# boot, the carry out and a slow machine room beyond that.
started=$(date +%s)
status=0
sh "$here/boot.sh" "$build" "$run" "${3:-900}" /bin/sh "$here/guest.sh" prefix "$build" "$run" || status=$?
# Seconds from the first of these files to the second, or to now.
seconds() {
	[ -f "$run/$1" ] || return 0
	end=$(cat "$run/$2" 2>/dev/null || date +%s.%N)
	awk -v a="$(cat "$run/$1")" -v b="$end" 'BEGIN { printf "%.1f", b - a }'
}
wine_seconds=$(seconds prefix.started prefix.done)
if [ "$status" -ne 0 ]; then
	echo "virtual machine: no Wine prefix after $(($(date +%s) - started)) s;" \
		"Wine's boot ran ${wine_seconds:-0} s of its 300 s limit. Wine's last lines ($run/wine.log):" >&2
	tail -n 25 "$run/wine.log" >&2 2>/dev/null || true
	exit 1
fi

rm -rf "$prefix.tmp"
mkdir -p "$prefix.tmp"
tar -C "$prefix.tmp" -xf "$run/wineprefix.tar"
rm "$run/wineprefix.tar"
mv "$prefix.tmp" "$prefix"
echo "$wine_seconds" >"$run/wine-seconds"
echo "virtual machine: made the Wine prefix in $(($(date +%s) - started)) s, Wine's boot in $wine_seconds s"
