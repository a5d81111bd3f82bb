#!/bin/sh
# For the one release that changes the signing key: puts in the release
# OUT_DIR, made by package.sh with the old key as SIGNING_KEY, a
# horvit-signing-key.asc that holds the old key and the new one, NEW (a
# fingerprint), with the old key's certification of the new, so that apt's
# Signed-By file, dnf's and zypper's gpgkey and pacman's keyring take what
# either key signs. SHA256SUMS gets the file's new checksum, and the old
# key signs SHA256SUMS again. It refuses a NEW that the old key has not
# certified, before it changes any file.
# usage: both_keys.sh OUT_DIR NEW
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=$(cd "$1" && pwd)
new=$2
: "${SIGNING_KEY:?must be the old key, as package.sh was given it}"
# The commit's time, as make package takes it.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$here" log -1 --format=%ct)}
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
. "$here/openpgp.sh"
public_key=horvit-signing-key.asc
[ -f "$out/SHA256SUMS" ] && [ -f "$out/$public_key" ] || {
	echo "both_keys.sh: $out holds no signed release" >&2
	exit 1
}

old=$(gpg --no-options --batch --with-colons --list-keys "$SIGNING_KEY" | awk -F: '$1 == "pub" { print $5; exit }')
# shellcheck disable=SC2016 # awk's fields
gpg --no-options --batch --with-colons --check-signatures "$new" 2>/dev/null |
	awk -F: -v old="$old" '$1 == "sig" && $2 == "!" && $5 == old { found = 1 } END { exit !found }' || {
	echo "both_keys.sh: $new carries no valid certification by $SIGNING_KEY: sign it with gpg --local-user $SIGNING_KEY --quick-sign-key $new" >&2
	exit 1
}

# The old key minimal; the new one with the certifications of keys in a
# keyring that holds these two alone, so the old key's alone.
scratch=$(mktemp -d)
trap 'gpgconf --homedir "$scratch" --kill all 2>/dev/null; rm -rf "$scratch"' EXIT
gpg --no-options --batch --export --export-options export-minimal "$SIGNING_KEY" |
	gpg --no-options --batch --quiet --homedir "$scratch" --import 2>/dev/null
gpg --no-options --batch --export "$new" | gpg --no-options --batch --quiet --homedir "$scratch" --import 2>/dev/null
gpg --no-options --batch --homedir "$scratch" --armor --export --export-options export-clean "$SIGNING_KEY" "$new" \
	>"$out/$public_key"

# SHA256SUMS's line for the key file, its checksum now, and the old key's
# signature of it again.
sum=$(cd "$out" && sha256sum "$public_key")
awk -v file="$public_key" -v line="$sum" '{ print ($2 == file ? line : $0) }' "$out/SHA256SUMS" >"$scratch/SHA256SUMS"
cat "$scratch/SHA256SUMS" >"$out/SHA256SUMS"
openpgp --armor --detach-sign --output "$out/SHA256SUMS.asc" "$out/SHA256SUMS"
