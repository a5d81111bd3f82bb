#!/bin/sh
# Installs the native build into a scratch prefix and packs every given build
# directory, then checks what a user would receive.
# usage: delivery.sh NATIVE_BUILD_DIR [WINDOWS_BUILD_DIR...]
set -eu
native=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$native" --prefix "$work/prefix" >/dev/null
(cd "$work/prefix" && find . -type f | sort) >"$work/installed"
printf './bin/horvit\n./share/man/man1/horvit.1\n' | cmp -s - "$work/installed" ||
	fail "installed files: $(cat "$work/installed")"
"$work/prefix/bin/horvit" | grep -Eqx '[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\.[0-9]{3}' ||
	fail "the installed program does not print the time"

cpack --config "$native/CPackConfig.cmake" -B "$work/packages" >/dev/null
deb=$(ls "$work"/packages/horvit_1.0.1_*.deb) || fail "no Debian package"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = horvit ] || fail "Package: $(field Package)"
[ "$(field Version)" = 1.0.1 ] || fail "Version: $(field Version)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[ -z "$(field Depends)" ] || fail "Depends: $(field Depends)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(field Description | wc -l)" -ge 2 ] || fail "no long description"
dpkg-deb -c "$deb" >"$work/packed"
grep -q ' ./usr/bin/horvit$' "$work/packed" || fail "the package lacks usr/bin/horvit"
grep -q ' ./usr/share/man/man1/horvit.1$' "$work/packed" || fail "the package lacks the manual page"

for windows in "$@"; do
	cpack --config "$windows/CPackConfig.cmake" -B "$work/zip" >/dev/null
	zip=$(ls "$work"/zip/horvit-1.0.1-win*.zip) || fail "no ZIP from $windows"
	(cd "$work/zip" && cmake -E tar tf "$zip" | grep -v '/$' | sed 's|^[^/]*/||' | sort) >"$work/zipped"
	printf 'README.md\nbin/horvit.exe\n' | cmp -s - "$work/zipped" || fail "$zip holds: $(cat "$work/zipped")"
	rm -rf "$work/zip"
done
echo "install and packages: as expected"
