#!/bin/sh
# Installs horvit from its MSI as a user does, in a Wine prefix of its own:
# `msiexec /i MSI /qn`, then (run) `horvit` by name in a new cmd.exe, then
# `msiexec /x MSI /qn`. Standard output is what cmd.exe printed, horvit's
# line; anything wrong with the installer is said on standard error and
# the status is 1; otherwise the status is horvit's (0 for install-only).
# usage: installer.sh run|install-only MSI PROGRAM FOLDER PREFIX CACHED_PREFIX WINE...
#   PROGRAM        the horvit.exe the package must install, byte for byte
#   FOLDER         where it must land under C:\, e.g. "Program Files (x86)"
#   PREFIX         made here, fresh: by Wine's boot, or when CACHED_PREFIX is
#                  not empty, as a layer in memory over that prefix
#   WINE...        the command that starts Wine's loader
set -eu
mode=$1
msi=$2
program=$3
folder=$4
prefix=$5
cached=$6
shift 6
# The prefix's own server, beside whatever server the suite keeps up for
# another prefix: the 64-bit one beside the 64-bit loader.
case ${WINELOADER:-} in
*64) server=${WINELOADER%/*}/wineserver64 ;;
*) server=wineserver ;;
esac
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
log=$prefix.log

fail() {
	printf "installer: %s\n" "$*" >&2
	tail -n 20 "$log" >&2 2>/dev/null || true
	exit 1
}
quietly() { "$@" </dev/null 2>>"$log"; }
# Waits until the prefix's server has quit. A program started after it
# meets a new server, which reads the registry afresh: only so does the
# registry's PATH reach new processes under Wine, and no program connects
# to a server that is quitting.
settle() { "$server" -w; }
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
# The PATH a new cmd.exe is given, an entry a line.
new_path() {
	quietly "$@" cmd /c 'echo %PATH%' | tr -d '\r' | tr ';' '\n'
	settle
}
files() { (cd "$prefix/drive_c" && find . | LC_ALL=C sort); }

[ -f "$msi" ] || fail "there is no $msi"
if [ -n "$cached" ]; then
	mountpoint -q "$prefix" && umount "$prefix"
	rm -rf "$prefix" "$prefix.layer"
	mkdir -p "$prefix" "$prefix.layer/upper" "$prefix.layer/work"
	mount -t overlay installer -o "lowerdir=$cached,upperdir=$prefix.layer/upper,workdir=$prefix.layer/work" "$prefix"
	: >"$log"
else
	rm -rf "$prefix"
	mkdir -p "$prefix"
	: >"$log"
	quietly "$@" wineboot --init || fail "Wine's boot of a new prefix failed"
	settle
fi
path_before=$(new_path "$@")
files >"$prefix.before"

quietly "$@" msiexec /i "$(windows_path "$msi")" /qn || fail "msiexec /i exited with $?"
settle
installed="$prefix/drive_c/$folder/horvit"
cmp "$installed/horvit.exe" "$program" || fail "$installed/horvit.exe is not $program"
[ "$(new_path "$@")" = "$(printf '%s\nC:\\%s\\horvit\\' "$path_before" "$folder")" ] ||
	fail "PATH is not the one before with C:\\$folder\\horvit\\ at its end: $(new_path "$@" | tr '\n' ';')"

# From a folder with no horvit in it, so that only the PATH can find it.
status=0
if [ "$mode" = run ]; then
	mkdir -p "$prefix.elsewhere"
	(cd "$prefix.elsewhere" && "$@" cmd /c horvit </dev/null) || status=$?
	settle
fi

quietly "$@" msiexec /x "$(windows_path "$msi")" /qn || fail "msiexec /x exited with $?"
settle
# Windows Installer keeps its own folder, made by the first install.
files | grep -vx './windows/Installer' >"$prefix.after" || true
diff "$prefix.before" "$prefix.after" >&2 || fail "the uninstall left the files above"
# Wine takes the entry out but leaves the ';' that went before it, an empty
# element at the end: its cmd.exe stops its PATH search there, so a second
# install in the same prefix is not found by name. A prefix per install.
[ "$(new_path "$@" | grep -v '^$')" = "$(printf "%s\n" "$path_before" | grep -v '^$')" ] ||
	fail "the uninstall left PATH $(new_path "$@" | tr '\n' ';')"
if grep -il horvit "$prefix"/*.reg >&2; then
	fail "the uninstall left horvit in the registry files above"
fi
[ -z "$cached" ] || umount "$prefix"
rm -rf "$prefix" "$prefix.layer" "$prefix.elsewhere"
exit "$status"
