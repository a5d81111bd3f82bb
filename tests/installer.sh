#!/bin/sh
# Installs horvit from its MSI as a user does, in a Wine prefix of its own
# (in the virtual machine, the one its other cases ran in):
#   install-only  `msiexec /i MSI /qn`, the PATH a new cmd.exe is given,
#                 then `msiexec /x MSI /qn`;
#   upgrade       `msiexec /i MSI /qn` and `horvit` by name in a new
#                 cmd.exe; then the same build's package of a later version,
#                 LATER_MSI, installed over it and `horvit` run by name
#                 again, with MSI refused over that one between the two;
#                 then `msiexec /x LATER_MSI /qn`.
# Each step is checked: the files, the programs Windows lists, the system
# PATH; the removal must leave nothing behind. Standard output is what
# horvit printed, a line for each run; anything wrong with the installers
# is said on standard error and the status is 1; otherwise the status is
# 0, or that of the last run of horvit that failed.
# usage: installer.sh MODE MSI PROGRAM FOLDER PREFIX LATER_MSI LATER_VERSION WINE...
#   PROGRAM        the horvit.exe the packages must install, byte for byte
#   FOLDER         where it must land under C:\, e.g. "Program Files (x86)"
#   PREFIX         made here, fresh, by Wine's boot; or - for the prefix
#                  WINEPREFIX names, as it is, with its server up: the
#                  virtual machine's, where the table's other cases ran
#   LATER_MSI      (upgrade) the package of the same build that calls itself
#                  LATER_VERSION; both empty for install-only
#   WINE...        the command that starts Wine's loader
set -eu
mode=$1
msi=$2
program=$3
folder=$4
prefix=$5
later=$6
later_version=$7
shift 7
shared=no
if [ "$prefix" = - ]; then
	prefix=$WINEPREFIX
	shared=yes
fi
# The prefix's own server, beside whatever server the suite keeps up for
# another prefix: the 64-bit one beside the 64-bit loader.
case ${WINELOADER:-} in
*64) server=${WINELOADER%/*}/wineserver64 ;;
*) server=wineserver ;;
esac
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
log=$prefix.log

# A server left up would hold this script's output open: whatever ends the
# script takes it down.
trap '"$server" -k 2>/dev/null || true' EXIT
fail() {
	printf "installer: %s\n" "$*" >&2
	tail -n 20 "$log" >&2 2>/dev/null || true
	exit 1
}
quietly() { "$@" </dev/null >>"$log" 2>&1; }
# One server, kept up from the first program to the last: a new one costs
# seconds here, and in the virtual machine, where the first program of a
# server also starts Wine's services, some 20 s (so the case joins the
# server its other cases ran under). Whatever a program writes in the
# registry, the next one reads (the system PATH a new cmd.exe is given among
# it); the registry files are saved only when the server quits, at the end.
server_up() { "$server" -p </dev/null >>"$log" 2>&1; }
server_down() {
	"$server" -k || fail "no Wine server was up at the end"
	"$server" -w
}
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
files() { (cd "$prefix/drive_c" && find . | LC_ALL=C sort); }
# What the packages install: the folder they install into, and the digest
# of each file in horvit's.
installed_files() {
	(cd "$prefix/drive_c/$folder" && find . | LC_ALL=C sort && find horvit -type f -exec sha256sum {} + | LC_ALL=C sort)
}
# What a program lists on standard output, its errors kept in the log.
listing() { "$@" </dev/null 2>>"$log" | tr -d '\r'; }
# The system's environment is the key named Environment one level below
# Control; the registry files name it (in their sections, with each
# backslash doubled), and reg.exe is asked for that key alone.
environment_key() {
	sed -n 's/^\[\(System\\\\CurrentControlSet\\\\Control\\\\[^\\]*\\\\Environment\)\].*/\1/p' "$prefix/system.reg" |
		sed 's/\\\\/\\/g'
}
# The system PATH as the registry files hold it, an entry a line: they are
# those the server saved as it quit.
saved_system_path() {
	section="[$(printf '%s' "$environment" | sed 's/\\/\\\\/g')]" awk \
		'/^\[/ { environment = index($0, ENVIRON["section"]) == 1 }
		environment && sub(/^"PATH"=str\(2\):"/, "") { sub(/"$/, ""); gsub(/\\\\/, "\\"); print }' \
		"$prefix/system.reg" | tr ';' '\n'
}
# The system PATH as the registry holds it now, an entry a line.
system_path() {
	listing "$@" reg query "HKLM\\$environment" /v PATH |
		sed -n 's/^    PATH    REG_[A-Z_]*SZ    //p' | tr ';' '\n'
}
# Wine's removal takes the entry out but leaves the ';' that went before
# it: an empty entry.
entries() { grep -v '^$' || true; }
# The version of each horvit in Windows' list of installed programs, in the
# package's own view of the registry: a 32-bit package's on 64-bit Windows
# is the 32-bit one.
listed_versions() {
	listing "$@" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s "$view" |
		awk 'function listed() { if (name ~ /^horvit/) print version; name = version = "" }
			/^HKEY_/ { listed() }
			sub(/^    DisplayName    REG_SZ    /, "") { name = $0 }
			sub(/^    DisplayVersion    REG_SZ    /, "") { version = $0 }
			END { listed() }'
}
# A new cmd.exe, in a folder with no horvit in it, so that only the PATH can
# find it: it leaves the PATH it was given in $prefix.path, an entry a
# line, and in upgrade mode runs horvit by name, whose output it prints.
# Wine's cmd.exe ends its PATH search at an empty entry, which Wine leaves
# where an upgrade removed the older version's: those are dropped first.
new_cmd() {
	case $mode in
	upgrade) command='echo %PATH%&set PATH=%PATH:;;=;%&horvit' ;;
	*) command='echo %PATH%' ;;
	esac
	(cd "$prefix.elsewhere" && "$@" cmd /c "$command" </dev/null >"$prefix.out") || status=$?
	sed -n 1p "$prefix.out" | tr -d '\r' | tr ';' '\n' >"$prefix.path"
	tail -n +2 "$prefix.out"
}
# The folder at the end of the new cmd.exe's PATH, and nowhere else in it.
expect_the_folder_last_and_once() {
	[ "$(tail -n 1 "$prefix.path")" = "$entry" ] && [ "$(grep -cxF "$entry" "$prefix.path")" -eq 1 ] ||
		fail "a new cmd.exe's PATH has not $entry once, at its end: $(tr '\n' ';' <"$prefix.path")"
}

[ -f "$msi" ] || fail "there is no $msi"
[ "$mode" != upgrade ] || [ -f "$later" ] || fail "there is no $later"
# The log lies beside the prefix, in a folder that no other case may have made yet.
mkdir -p "$(dirname "$prefix")"
: >"$log"
if [ "$shared" = no ]; then
	rm -rf "$prefix"
	mkdir -p "$prefix"
	# Left to quit by itself: a boot's services may still be writing the
	# prefix when wineboot returns.
	quietly "$@" wineboot --init || fail "Wine's boot of a new prefix failed"
	"$server" -w
	server_up
fi
mkdir -p "$prefix.elsewhere"
environment=$(environment_key)
[ -n "$environment" ] || fail "$prefix/system.reg has no system environment"
installed="$prefix/drive_c/$folder/horvit"
entry="C:\\$folder\\horvit\\"
# A 64-bit package lists itself in the registry's 64-bit view, a 32-bit one
# in the 32-bit view, the only one on 32-bit Windows.
case $(msiinfo suminfo "$msi" | sed -n 's/^Template: //p') in
x64* | Intel64*) view=/reg:64 ;;
*) view=/reg:32 ;;
esac

path_before=$(system_path "$@")
files >"$prefix.before"
quietly "$@" msiexec /i "$(windows_path "$msi")" /qn || fail "msiexec /i exited with $?"
cmp "$installed/horvit.exe" "$program" || fail "$installed/horvit.exe is not $program"
[ "$(system_path "$@")" = "$(printf '%s\n%s' "$path_before" "$entry")" ] ||
	fail "the system PATH is not the one before with $entry at its end: $(system_path "$@" | tr '\n' ';')"
[ "$(listed_versions "$@" | wc -l)" -eq 1 ] || fail "installed programs: $(listed_versions "$@" | tr '\n' ' ')"

status=0
new_cmd "$@"
expect_the_folder_last_and_once
if [ "$mode" = upgrade ]; then
	# The later package holds the same files.
	installed_files >"$prefix.installed"
	quietly "$@" msiexec /i "$(windows_path "$later")" /qn || fail "msiexec /i of the later version exited with $?"
	installed_files | diff "$prefix.installed" - >&2 ||
		fail "after the upgrade, the installed files differ from the first install's as above"
	# The older version over the later one must change nothing.
	refused=0
	quietly "$@" msiexec /i "$(windows_path "$msi")" /qn || refused=$?
	installed_files | diff "$prefix.installed" - >&2 ||
		fail "installing the older version over the later one changed the files above"
	[ "$(listed_versions "$@")" = "$later_version" ] ||
		fail "installed programs after the upgrade: $(listed_versions "$@" | tr '\n' ' '), not $later_version alone"
	[ "$(system_path "$@" | entries)" = "$(printf '%s\n%s' "$path_before" "$entry" | entries)" ] ||
		fail "after the upgrade the system PATH is not the one before with $entry at its end: $(system_path "$@" | tr '\n' ';')"
	# Refused at its launch conditions: Windows Installer's 1603, of which
	# Wine passes on the low byte. Under /qn Wine neither shows nor logs the
	# message, which tests/delivery.sh checks in the package instead.
	[ "$refused" -eq $((1603 % 256)) ] ||
		fail "installing the older version over the later one was not refused: msiexec /i exited with $refused"
	new_cmd "$@"
	expect_the_folder_last_and_once
	msi=$later
fi
quietly "$@" msiexec /x "$(windows_path "$msi")" /qn || fail "msiexec /x exited with $?"

# Windows Installer keeps its own folder, made by the first install.
files | grep -vx './windows/Installer' >"$prefix.after" || true
diff "$prefix.before" "$prefix.after" >&2 || fail "the uninstall left the files above"
# The server saves the registry as it quits: no key or value names horvit,
# not the list of installed programs either.
server_down
if grep -il horvit "$prefix"/*.reg >&2; then
	fail "the uninstall left horvit in the registry files above"
fi
# Wine's cmd.exe stops its PATH search at the empty entry Wine leaves, so a
# second install in the same prefix is not found by name. A prefix per case.
[ "$(saved_system_path | entries)" = "$(printf '%s\n' "$path_before" | entries)" ] ||
	fail "the uninstall left the system PATH $(saved_system_path | tr '\n' ';')"
[ "$shared" = yes ] || rm -rf "$prefix"
rm -rf "$prefix.elsewhere" "$prefix.out" "$prefix.path" "$prefix.installed"
exit "$status"
