#!/bin/sh
# Starts or stops the one Wine server, and its prefix, that the 64-bit
# Windows cases share.
#
# usage: WINELOADER=/path/to/wine64 server.sh start|stop PREFIX
#
# Debian's loader starts a wineserver that quits as soon as its last program
# does, and a program that connects while it quits dies with "recvmsg:
# Connection reset by peer". So one server stays up for the whole run, with
# the prefix's own Windows services. It and they hold no pipe of the caller's:
# their output goes to PREFIX.log.
set -eu

usage() {
	echo "usage: WINELOADER=/path/to/wine64 $0 start|stop PREFIX" >&2
	exit 2
}
[ $# -eq 2 ] || usage
action=$1
export WINEPREFIX="$2"
# The 64-bit loader and server themselves: `wine` would pick the 32-bit
# loader once 32-bit Wine is installed, and this kernel runs no 32-bit code.
: "${WINELOADER:?names the 64-bit Wine loader}"
server="${WINELOADER%/*}/wineserver64"
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
unset DISPLAY
log="$WINEPREFIX.log"

case $action in
start)
	# A server left behind by a run that was interrupted.
	"$server" -k 2>/dev/null || true
	"$server" -w
	mkdir -p "$WINEPREFIX"
	"$server" -p </dev/null >"$log" 2>&1
	# Without address randomisation, as the cases run (see wine.cpp).
	if ! setarch -R "$WINELOADER" wineboot --init </dev/null >>"$log" 2>&1; then
		cat "$log" >&2
		exit 1
	fi
	;;
stop)
	"$server" -k
	"$server" -w
	;;
*)
	usage
	;;
esac
