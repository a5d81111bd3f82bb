#!/bin/sh
# The winget and Scoop manifests of a release made for an https:// address,
# checked against it (package_manifests.py), with Scoop's checkver and
# autoupdate applied to the release of the next version; a release for a
# file: address, or none, has no manifests and says so; a stale manifests
# folder goes when the release is made again; an identifier that is no
# winget identifier is refused before it names a folder.
# usage: package_manifests.sh SOURCE_DIR BUILD_DIR VERSION NEXT_VERSION
set -eu
source_dir=$1
build=$2
version=$3
next_version=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
	echo "FAIL: $*" >&2
	exit 1
}
SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct)
export SOURCE_DATE_EPOCH
url=https://releases.horvit.invalid/horvit
unsigned() { env -u SIGNING_KEY -u AUTHENTICODE_PKCS12 -u AUTHENTICODE_PKCS11_MODULE -u HOMEPAGE_URL \
	-u WINGET_IDENTIFIER "$@"; }
package() { # OUT_DIR [VERSION]
	unsigned REPOSITORY_URL=$url sh "$source_dir/packaging/package.sh" "$build" "$@" >"$1.log" 2>&1 ||
		fail "package.sh $*: $(cat "$1.log")"
}

# Made over a release of an older layout, whose stale manifest must go.
mkdir -p "$work/this/manifests/h/horvit/horvit/0.9.0"
touch "$work/this/manifests/h/horvit/horvit/0.9.0/horvit.horvit.yaml"
package "$work/this"
package "$work/next" "$next_version"
# Debian's own Python, with the packages the Makefile installs.
/usr/bin/python3 "$source_dir/tests/package_manifests.py" "$work/this" "$url" "$version" \
	"$work/next" "$next_version"
[ ! -e "$work/this/manifests/h/horvit/horvit/0.9.0" ] || fail "the stale manifests/ of 0.9.0 is still there"
sed 's/^[0-9a-f]\{64\}  //' "$work/this/SHA256SUMS" | grep -E '^(horvit\.json|manifests/.*)$' | LC_ALL=C sort \
	>"$work/listed"
(cd "$work/this" && find horvit.json manifests -type f | LC_ALL=C sort) | diff - "$work/listed" >&2 ||
	fail "SHA256SUMS does not name each manifest once: its names differ from the manifests' as above"

# No manifests for a file: address, or none: said in a line.
for address in "file://$work/published" ""; do
	rm -rf "$work/elsewhere"
	mkdir "$work/elsewhere"
	cp "$work/this"/*.msi "$work/this"/*.zip "$work/elsewhere/"
	unsigned REPOSITORY_URL=$address sh "$source_dir/packaging/windows/manifests.sh" "$work/elsewhere" "$version" \
		"a summary" >"$work/elsewhere.log" 2>&1 || fail "manifests.sh for \"$address\": $(cat "$work/elsewhere.log")"
	grep -qx 'no https:// REPOSITORY_URL: .*' "$work/elsewhere.log" ||
		fail "manifests.sh for \"$address\" does not say it makes no manifests: $(cat "$work/elsewhere.log")"
	[ ! -e "$work/elsewhere/manifests" ] && [ ! -e "$work/elsewhere/horvit.json" ] ||
		fail "manifests.sh for \"$address\" made manifests: $(ls "$work/elsewhere")"
done

# Identifiers that are not winget's, each refused before anything is made:
# a part of a path, a single part, a blank, a part over 32 characters.
for identifier in "horvit./horvit" "../horvit" "horvit" "horvit.hor vit" \
	"horvit.$(printf '%033d' 0)"; do
	rm -rf "$work/this/manifests"
	if WINGET_IDENTIFIER=$identifier REPOSITORY_URL=$url sh "$source_dir/packaging/windows/manifests.sh" \
		"$work/this" "$version" "a summary" >"$work/refused.log" 2>&1; then
		fail "WINGET_IDENTIFIER \"$identifier\" was taken: $(find "$work/this/manifests")"
	fi
	[ ! -e "$work/this/manifests" ] || fail "WINGET_IDENTIFIER \"$identifier\" made $(find "$work/this/manifests")"
	echo "WINGET_IDENTIFIER \"$identifier\": refused: $(cat "$work/refused.log")"
done
echo "package manifests: made for an https:// address alone, and checked against the release and the next one"
