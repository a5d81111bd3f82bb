#!/bin/sh
# The pacman repository as an Arch Linux user adds it, and the AUR's
# PKGBUILD, from the releases repositories.sh makes in WORK (this/, made
# with REPOSITORY_URL file://WORK/published, next/ at NEXT_VERSION, and
# the keys keys/ and other-keys/): pacman, in an empty root with a keyring
# of its own that trusts the release's key alone and the release's
# [horvit] section, with no network, installs horvit, upgrades it from the
# next version's repository and removes it, leaving nothing; it refuses a
# database signed by another key, a package signed by another key and an
# unsigned one, each for its reason. makepkg, as nobody, builds the AUR's
# PKGBUILD from the release's tarball, its sum checked.
# usage: pacman.sh SOURCE_DIR WORK VERSION NEXT_VERSION
set -eu
source_dir=$1
work=$2
version=$3
next_version=$4
pacman_work=$work/pacman
published=$work/published
fail() {
	echo "FAIL: pacman: $*" >&2
	exit 1
}
mkdir "$pacman_work"
# gpg leaves an agent and a dirmngr in each keyring's home: ended.
end_keyrings() {
	find "$pacman_work" -name pubring.gpg | while read -r keyring; do
		gpgconf --homedir "$(dirname "$keyring")" --kill all
	done
}
trap end_keyrings EXIT
prints_the_time() { "$1" | grep -Eqx '[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\.[0-9]{3}'; }

# The release's [horvit] section, with the options that keep pacman inside
# the root. pacman offers to fetch an unknown key, and no option stops it:
# it runs with no network.
section=$(cat "$work/this/horvit.pacman.conf")
[ "$section" = "[horvit]
SigLevel = Required DatabaseRequired
Server = file://$published/pacman/\$arch" ] || fail "horvit.pacman.conf: $section"
printf '[options]\nArchitecture = x86_64\nSigLevel = Required DatabaseRequired\n\n%s\n' "$section" \
	>"$pacman_work/pacman.conf"
pacman_in_root() {
	unshare --net pacman --noconfirm --config "$pacman_work/pacman.conf" --root "$root" \
		--dbpath "$root/var/lib/pacman" --cachedir "$root/var/cache/pacman/pkg" --logfile "$root/var/log/pacman.log" \
		--gpgdir "$root/etc/pacman.d/gnupg" --hookdir "$root/etc/pacman.d/hooks" "$@"
}
# The keyring, made once: its own master key, and the release's key added
# and signed by it; each root takes a copy.
keyring=$pacman_work/keyring
signing_key=$(. "$work/keys/openpgp.env" && echo "$SIGNING_KEY")
{
	pacman-key --config "$pacman_work/pacman.conf" --gpgdir "$keyring" --init &&
		pacman-key --config "$pacman_work/pacman.conf" --gpgdir "$keyring" --add "$work/this/horvit-signing-key.asc" &&
		pacman-key --config "$pacman_work/pacman.conf" --gpgdir "$keyring" --lsign-key "$signing_key"
} >"$pacman_work/keyring.log" 2>&1 || fail "pacman-key: $(cat "$pacman_work/keyring.log")"
gpgconf --homedir "$keyring" --kill all
new_root() { # NAME
	root=$pacman_work/$1
	mkdir -p "$root/var/lib/pacman" "$root/var/cache/pacman/pkg" "$root/var/log" "$root/etc/pacman.d/hooks"
	cp -R "$keyring" "$root/etc/pacman.d/gnupg"
}
publish() { # RELEASE
	rm -rf "$published/pacman"
	mkdir -p "$published"
	cp -R "$1/pacman" "$published/"
}
installed() { pacman_in_root -Q 2>&1; }

new_root user
publish "$work/this"
pacman_in_root -Sy horvit >"$pacman_work/log" 2>&1 || fail "installing horvit: $(cat "$pacman_work/log")"
[ "$(installed)" = "horvit $version-1" ] || fail "installed: $(installed)"
prints_the_time "$root/usr/bin/horvit" || fail "the program pacman installed does not print the time"
[ "$(pacman_in_root -Qlq horvit | grep -v '/$' | tr '\n' ' ')" = "$root/usr/bin/horvit \
$root/usr/share/licenses/horvit/LICENSE $root/usr/share/licenses/horvit/copyright \
$root/usr/share/man/man1/horvit.1.gz " ] || fail "horvit holds: $(pacman_in_root -Qlq horvit)"
# Two databases of one time look the same to -Sy: -Syy reads the next.
publish "$work/next"
pacman_in_root -Syyu >"$pacman_work/log" 2>&1 || fail "upgrading: $(cat "$pacman_work/log")"
[ "$(installed)" = "horvit $next_version-1" ] || fail "upgraded to: $(installed)"
pacman_in_root -R horvit >"$pacman_work/log" 2>&1 || fail "removing: $(cat "$pacman_work/log")"
[ -z "$(installed)" ] && [ -z "$(find "$root" -path "$root/var" -prune -o -path "$root/etc" -prune -o -print |
	grep -vx "$root")" ] && [ -z "$(ls "$root/var/lib/pacman/local" | grep -v ALPM_DB_VERSION)" ] ||
	fail "removing horvit left: $(installed) $(find "$root" -path "$root/etc/pacman.d/gnupg" -prune -o -print)"

# What pacman refuses: this release's repository made again, its x86_64
# package signed otherwise, and the database signed with KEYS.
variant() { # NAME KEYS [COMMAND]
	name=$1 with=$2
	repository=$pacman_work/$name/pacman/x86_64
	mkdir -p "$repository"
	cp "$work/this/pacman/x86_64"/*.pkg.tar.zst "$repository/"
	[ $# -lt 3 ] || "$3" "$repository"/*.pkg.tar.zst
	(. "$with/openpgp.env" && sh "$source_dir/packaging/pacman.sh" --index "$repository") >/dev/null
}
signed_by_other_key() {
	(. "$work/other-keys/openpgp.env" && gpg --no-options --batch --quiet --local-user "$SIGNING_KEY" \
		--detach-sign --output "$1.sig" "$1")
}
keeps_the_release_signature() { cp "$work/this/pacman/x86_64/$(basename "$1").sig" "$1.sig"; }
# The release's own repository made again by --index is the release's.
variant release-indexed-again "$work/keys" keeps_the_release_signature
for file in horvit.db horvit.files; do
	cmp -s "$work/this/pacman/x86_64/$file" "$pacman_work/release-indexed-again/pacman/x86_64/$file" ||
		fail "pacman.sh --index makes another $file from the release's own package"
done
variant database-signed-by-other-key "$work/other-keys" keeps_the_release_signature
variant package-signed-by-other-key "$work/keys" signed_by_other_key
variant unsigned-package "$work/keys"
while IFS='|' read -r case reason; do
	new_root "$case-root"
	publish "$pacman_work/$case"
	if pacman_in_root -Sy horvit >"$pacman_work/refusal" 2>&1; then
		fail "$case was not refused: $(cat "$pacman_work/refusal")"
	fi
	grep -Eq "$reason" "$pacman_work/refusal" ||
		fail "$case was refused, but not for its reason ($reason): $(cat "$pacman_work/refusal")"
	echo "pacman: $case: refused: $(grep -Em1 "$reason" "$pacman_work/refusal")"
done <<-'REFUSALS'
	database-signed-by-other-key|invalid or corrupted database \(PGP signature\)
	package-signed-by-other-key|required key missing from keyring
	unsigned-package|failed retrieving file '[^']*\.pkg\.tar\.zst\.sig'
REFUSALS

# The AUR's package, built as a user would from its folder, the release's
# tarball already in SRCDEST: nothing is downloaded (no network). makepkg
# refuses root: nobody builds it, in a folder of its own.
aur=$pacman_work/aur
mkdir -p "$aur/sources"
cp "$work/this/aur/horvit-bin/PKGBUILD" "$work/this/aur/horvit-bin/.SRCINFO" "$aur/"
tarball=horvit-$version-linux-x86_64.tar.gz
cp "$work/this/$tarball" "$aur/sources/"
chown -R 65534:65534 "$aur"
(cd "$aur" && unshare --net setpriv --reuid=65534 --regid=65534 --clear-groups env -i PATH=/usr/bin:/bin \
	HOME="$aur" SRCDEST="$aur/sources" PKGEXT=.pkg.tar.zst makepkg --nodeps --noconfirm) >"$aur.log" 2>&1 ||
	fail "makepkg horvit-bin: $(cat "$aur.log")"
grep -q "horvit-$version-linux-x86_64.tar.gz ... Passed" "$aur.log" || fail "makepkg checked no sum: $(cat "$aur.log")"
package=$aur/horvit-bin-$version-1-x86_64.pkg.tar.zst
bsdtar -xf "$package" -C "$aur" usr
tar -xzf "$aur/sources/$tarball" -C "$aur"
cmp -s "$aur/usr/bin/horvit" "$aur/horvit-$version-linux-x86_64/bin/horvit" ||
	fail "horvit-bin's usr/bin/horvit is not the tarball's program"
[ -f "$aur/usr/share/licenses/horvit-bin/copyright" ] || fail "horvit-bin holds no musl notice: $(bsdtar -tf "$package")"
echo "pacman: installs, upgrades, removes and refuses as expected; makepkg builds horvit-bin"
