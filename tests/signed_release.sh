#!/bin/sh
# The release signed as `make package` signs it with the keys it is given,
# here keys made for the run (throwaway_keys.sh), the Authenticode key in a
# software token and timestamped by the run's own authority
# (timestamp_server.py): SHA256SUMS.asc, every RPM, both Windows programs
# and both installers each verify against the key or authority, the
# Windows files after their certificate has expired too, and fail once a
# byte they cover is changed; the OpenPGP signatures carry the key's
# creation, made after the commit; the RPMs lint clean; the signed programs
# are the builds' but for what Authenticode adds, and the installers hold
# them; the repositories' indexes verify, and hold the release's packages;
# the apt source and .repo file name the address. The signer's gpg.conf
# changes nothing. Before that, keys that cannot sign now are refused,
# each for its reason and before any release file is written; after it, a
# new key joins the old for one release (packaging/both_keys.sh).
# usage: signed_release.sh SOURCE_DIR BUILD_DIR VERSION
set -eu
source_dir=$1
build=$2
version=$3
work=$(mktemp -d)
keys=$work/keys
# The key is found where gpg looks by default, in ~/.gnupg, GNUPGHOME
# unset: that home's agent has the standard socket folder, which is not
# named after the home, and is ended by a gpgconf that takes the same HOME.
clean_up() {
	[ -z "${timestamp_server:-}" ] || kill "$timestamp_server" 2>/dev/null || true
	[ ! -d "$work/judged/.gnupg" ] || gpgconf --homedir "$work/judged/.gnupg" --kill all
	[ ! -d "$keys/home" ] || env -u GNUPGHOME HOME="$keys/home" gpgconf --kill gpg-agent
	sh "$source_dir/tests/throwaway_keys.sh" --remove "$keys"
	rm -rf "$work"
}
trap clean_up EXIT
fail() {
	echo "FAIL: $*" >&2
	exit 1
}
SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct)
export SOURCE_DATE_EPOCH
url=https://releases.horvit.invalid/horvit

sh "$source_dir/tests/throwaway_keys.sh" "$keys"

# package.sh refusing, before it writes anything: it exits 1 and its last
# line names the reason.
refused() { # NAME REASON [VARIABLE=VALUE...]: package.sh with the variables
	name=$1 reason=$2
	shift 2
	env "$@" sh "$source_dir/packaging/package.sh" "$build" "$work/$name" >"$work/$name.log" 2>&1 &&
		fail "package.sh signed with $name: $(cat "$work/$name.log")"
	tail -n 1 "$work/$name.log" | grep -q "^package.sh: .*$reason" ||
		fail "package.sh refused $name without saying $reason: $(cat "$work/$name.log")"
	[ -z "$(ls "$work/$name")" ] || fail "package.sh refused $name but wrote $(ls "$work/$name" | tr '\n' ' ')"
}
# An Authenticode key and no timestamp server.
(. "$keys/pkcs12.env" && unset AUTHENTICODE_TIMESTAMP_URL &&
	refused untimestamped 'needs AUTHENTICODE_TIMESTAMP_URL' SIGNING_KEY=)

# OpenPGP keys as they are now, whatever they were at the commit: here a
# commit three days ago, and keys made four days ago, the first expired two
# days ago, the second revoked, the third's one signing subkey expired two
# days ago.
judged_home=$work/judged/.gnupg
mkdir -p "$judged_home"
chmod -R 0700 "$work/judged"
now=$(date +%s)
then=$((now - 3 * 86400))
made=$((now - 4 * 86400))
judged_gpg() { gpg --no-options --batch --quiet --homedir "$judged_home" --passphrase '' "$@"; }
made_key() { # NAME USAGE EXPIRY: the new key's fingerprint
	judged_gpg --faked-system-time "$made!" --quick-generate-key "$1 <$1@horvit.invalid>" rsa2048 "$2" "$3" 2>/dev/null
	judged_gpg --with-colons --list-keys "$1@horvit.invalid" | awk -F: '$1 == "fpr" { print $10; exit }'
}
expired=$(made_key expired sign 2d)
revoked=$(made_key revoked sign never)
sed 's/^:-----BEGIN/-----BEGIN/' "$judged_home/openpgp-revocs.d/$revoked.rev" | judged_gpg --import 2>/dev/null
subkey_expired=$(made_key subkey-expired cert never)
judged_gpg --faked-system-time "$made!" --quick-add-key "$subkey_expired" rsa2048 sign 2d 2>/dev/null
refused_key() { refused "$1" "$2" SIGNING_KEY="$3" GNUPGHOME="$judged_home" SOURCE_DATE_EPOCH="$then"; }
refused_key expired "the key $expired (SIGNING_KEY) has expired" "$expired"
refused_key revoked "the key $revoked (SIGNING_KEY) is revoked" "$revoked"
refused_key subkey-expired "the key $subkey_expired (SIGNING_KEY) has no signing subkey valid now" "$subkey_expired"
# Given a signing subkey made a day ago besides the expired one, the key
# signs with the new one (at the commit's time gpg itself takes the
# expired one), at the later of the commit's time and the subkey's
# creation.
judged_gpg --faked-system-time "$((now - 86400))!" --quick-add-key "$subkey_expired" rsa2048 sign never 2>/dev/null
new_subkey=$(judged_gpg --with-colons --list-keys "$subkey_expired" | awk -F: '$1 == "fpr" { fpr = $10 } END { print fpr }')
judged_gpg --export "$subkey_expired" >"$work/judged.gpg"
echo "signed by the new subkey" >"$work/judged-file"
for times in "$then $((now - 86400))" "$((now - 3600)) $((now - 3600))"; do
	(export GNUPGHOME="$judged_home" SIGNING_KEY="$subkey_expired" SOURCE_DATE_EPOCH="${times% *}" &&
		. "$source_dir/packaging/openpgp.sh" &&
		openpgp --detach-sign --output "$work/judged-file.sig" "$work/judged-file") ||
		fail "openpgp.sh could not sign with a key whose older signing subkey expired"
	gpgv --status-fd 1 --keyring "$work/judged.gpg" "$work/judged-file.sig" "$work/judged-file" >"$work/gpgv" 2>&1 ||
		fail "gpgv: $(cat "$work/gpgv")"
	[ "$(awk '$2 == "VALIDSIG" { print $3, $5 }' "$work/gpgv")" = "$new_subkey ${times#* }" ] ||
		fail "at a commit's time of ${times% *}, not signed by the new subkey $new_subkey at ${times#* }: $(cat "$work/gpgv")"
done

# The run's own timestamp authority, on 127.0.0.1 for this run alone.
/usr/bin/python3 "$source_dir/tests/timestamp_server.py" "$keys/tsa.cnf" "$work/timestamp-port" 300 &
timestamp_server=$!
waited=0
until [ -s "$work/timestamp-port" ]; do
	[ "$waited" -lt 100 ] || fail "the timestamp server did not start"
	sleep 0.1
	waited=$((waited + 1))
done
timestamp_url=http://127.0.0.1:$(cat "$work/timestamp-port")

# A signer's own gpg.conf, which would put a comment into every armored file.
echo "comment the signer's gpg.conf was read" >"$keys/home/.gnupg/gpg.conf"
(. "$keys/openpgp.env" && . "$keys/pkcs11.env" &&
	export REPOSITORY_URL="$url" HOME="$keys/home" AUTHENTICODE_TIMESTAMP_URL="$timestamp_url" &&
	unset GNUPGHOME && sh "$source_dir/packaging/package.sh" "$build" "$work/release") >"$work/package.log" 2>&1 ||
	fail "package.sh: $(cat "$work/package.log")"
! grep -q '^no ' "$work/package.log" || fail "package.sh said a key is missing: $(cat "$work/package.log")"
# No secret in what it printed or made.
! grep -rqF -e "$(cat "$keys/password")" "$work/package.log" "$work/release" ||
	fail "the password is in package.sh's output or a release file"
cd "$work/release"
! grep -rq "gpg.conf was read" . || fail "gpg read the signer's gpg.conf: $(grep -rl "gpg.conf was read" .)"

# The 29 files of an unsigned release (install_and_packages names them),
# and these, with the package managers' manifests for the https:// address.
signed_files="apt aur horvit-signing-key.asc horvit.pacman.conf horvit.repo horvit.sources pacman rpm SHA256SUMS.asc horvit.json manifests"
for file in $signed_files; do [ -e "$file" ] || fail "no $file in: $(ls | tr '\n' ' ')"; done
[ "$(ls | grep -cvxF "$(echo "$signed_files" | tr ' ' '\n')")" -eq 29 ] || fail "the release files: $(ls | tr '\n' ' ')"
# SHA256SUMS names every file but itself, its signature, the repositories
# and the AUR's folder.
sed 's/^[0-9a-f]\{64\}  //' SHA256SUMS | LC_ALL=C sort >"$work/listed"
find . -type f | sed 's|^\./||' | grep -vE '^(SHA256SUMS(\.asc)?|apt/.*|aur/.*|pacman/.*|rpm/.*)$' | LC_ALL=C sort |
	diff - "$work/listed" >&2 || fail "SHA256SUMS does not name each release file once: its names differ from theirs as above"
sha256sum --quiet -c SHA256SUMS || fail "SHA256SUMS does not match"
# The manifests name the signed installers and ZIPs by their hashes.
/usr/bin/python3 "$source_dir/tests/package_manifests.py" . "$url" "$version" >"$work/manifests.log" 2>&1 ||
	fail "the manifests of the signed release: $(cat "$work/manifests.log")"

# A copy of FILE with the byte at OFFSET changed.
changed() { # FILE OFFSET COPY
	cp "$1" "$3"
	byte=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
	# shellcheck disable=SC2059 # the byte, written as an octal escape
	printf "\\$(printf %o $(((byte + 1) % 256)))" | dd of="$3" bs=1 seek="$2" conv=notrunc 2>/dev/null
}
offset_of() { grep -obUaF -m1 "$2" "$1" | head -n 1 | cut -d: -f1; }

# The public key, as users take it: one key, the one that signs. gpg reads
# it in a home of the test's own.
export GNUPGHOME="$work/verifier"
mkdir -m 0700 "$GNUPGHOME"
signing_key=$(. "$keys/openpgp.env" && echo "$SIGNING_KEY")
gpg --no-options --batch --with-colons --show-keys horvit-signing-key.asc >"$work/public-key" 2>/dev/null
[ "$(awk -F: '$1 == "pub"' "$work/public-key" | wc -l)" -eq 1 ] &&
	[ "$(awk -F: '$1 == "fpr" { print $10; exit }' "$work/public-key")" = "$signing_key" ] ||
	fail "horvit-signing-key.asc is not the signing key alone: $(cat "$work/public-key")"
gpg --no-options --batch --dearmor <horvit-signing-key.asc >"$work/keyring.gpg"
# The key was made after the commit, and signs at its own creation.
key_created=$(awk -F: '$1 == "pub" { print $6 }' "$work/public-key")
[ "$key_created" -gt "$SOURCE_DATE_EPOCH" ] || fail "the run's key predates the commit: $(cat "$work/public-key")"
openpgp_verifies() { # SIGNATURE [FILE]
	gpgv --status-fd 1 --keyring "$work/keyring.gpg" "$@" >"$work/gpgv" 2>&1 &&
		[ "$(awk '$2 == "VALIDSIG" { print $5 }' "$work/gpgv")" = "$key_created" ]
}
openpgp_verifies SHA256SUMS.asc SHA256SUMS ||
	fail "SHA256SUMS.asc, or not made at the key's creation, $key_created: $(cat "$work/gpgv")"
changed SHA256SUMS 0 "$work/SHA256SUMS"
! openpgp_verifies SHA256SUMS.asc "$work/SHA256SUMS" || fail "SHA256SUMS.asc verifies a changed SHA256SUMS"
for signed in apt/dists/stable/InRelease "apt/dists/stable/Release.gpg apt/dists/stable/Release" \
	"rpm/repodata/repomd.xml.asc rpm/repodata/repomd.xml"; do
	# shellcheck disable=SC2086 # a signature and what it signs
	openpgp_verifies $signed || fail "$signed, or not made at the key's creation, $key_created: $(cat "$work/gpgv")"
done
# pacman's repository, for each processor Arch Linux and its ports
# release: its package and databases, real files (a static host may drop a
# link), each signed apart.
[ "$(ls pacman | tr '\n' ' ')" = "aarch64 armv7h i686 x86_64 " ] || fail "pacman's architectures: $(ls pacman)"
for arch in aarch64 armv7h i686 x86_64; do
	signed="horvit-$version-1-$arch.pkg.tar.zst horvit.db horvit.files"
	[ "$(ls "pacman/$arch" | tr '\n' ' ')" = "$(for file in $signed; do printf '%s %s.sig ' "$file" "$file"; done)" ] ||
		fail "pacman/$arch holds: $(ls "pacman/$arch")"
	for file in $signed; do
		[ -f "pacman/$arch/$file" ] && [ ! -L "pacman/$arch/$file" ] || fail "pacman/$arch/$file is no real file"
		openpgp_verifies "pacman/$arch/$file.sig" "pacman/$arch/$file" || fail "pacman/$arch/$file.sig: $(cat "$work/gpgv")"
	done
done

# Every RPM, in an rpm database of its own that holds the key alone; an
# unsigned one would say "digests OK" and exit 0 as well.
rpm_db=$work/rpmdb
mkdir "$rpm_db"
rpm --dbpath "$rpm_db" --initdb
rpm --dbpath "$rpm_db" --import horvit-signing-key.asc
rpm_verifies() { rpm --dbpath "$rpm_db" -K "$1" >"$work/rpm-k" 2>&1 && grep -q ': digests signatures OK$' "$work/rpm-k"; }
rpms=0
for rpm in horvit-*.rpm; do
	rpm_verifies "$rpm" || fail "rpm -K $rpm: $(cat "$work/rpm-k")"
	cmp -s "$rpm" "rpm/$rpm" || fail "the RPM repository's $rpm is not the release's"
	rpms=$((rpms + 1))
done
[ "$rpms" -eq 6 ] && [ "$(ls rpm/*.rpm | wc -l)" -eq 6 ] || fail "RPMs: $(ls ./*.rpm rpm/*.rpm)"
# rpmlint as the project configures it, with no filter for a missing
# signature: its rpm -K reads the database above, through ~/.rpmmacros.
mkdir "$work/rpmlint-home"
echo "%_dbpath $rpm_db" >"$work/rpmlint-home/.rpmmacros"
HOME=$work/rpmlint-home rpmlint -c "$source_dir/packaging/rpm/rpmlint.toml" horvit-*.rpm >"$work/rpmlint" 2>&1 || true
if grep -Eq ': (E|W): ' "$work/rpmlint" || ! grep -q ' 6 packages .* 0 errors, 0 warnings' "$work/rpmlint"; then
	fail "rpmlint: $(cat "$work/rpmlint")"
fi
rpm=horvit-$version-1.x86_64.rpm
changed "$rpm" "$(offset_of "$rpm" "reads the clock once")" "$work/header-changed.rpm"
changed "$rpm" $(($(stat -c %s "$rpm") - 64)) "$work/payload-changed.rpm"
for tampered in header-changed payload-changed; do
	! rpm_verifies "$work/$tampered.rpm" || fail "rpm -K passes an RPM whose $tampered"
done
# The apt repository holds each Debian package of the release, once.
[ "$(ls apt/pool/main | tr '\n' ' ')" = "$(ls horvit_*.deb | tr '\n' ' ')" ] || fail "apt's pool: $(ls apt/pool/main)"
for deb in horvit_*.deb; do
	cmp -s "$deb" "apt/pool/main/$deb" || fail "the apt repository's $deb is not the release's"
	arch=${deb##*_}
	grep -qx "Filename: pool/main/$deb" "apt/dists/stable/main/binary-${arch%.deb}/Packages" ||
		fail "apt's index for ${arch%.deb} does not list $deb"
done

[ "$(cat horvit.sources)" = "Types: deb
URIs: $url/apt
Suites: stable
Components: main
Signed-By: /etc/apt/keyrings/horvit-signing-key.asc" ] || fail "horvit.sources: $(cat horvit.sources)"
[ "$(cat horvit.repo)" = "[horvit]
name=horvit
baseurl=$url/rpm
enabled=1
gpgcheck=1
repo_gpgcheck=1
pkg_gpgcheck=1
gpgkey=$url/horvit-signing-key.asc" ] || fail "horvit.repo: $(cat horvit.repo)"

# Authenticode, against the run's own authority, a day after the
# code-signing certificate expires: a timestamp vouches that it was valid
# when it signed. osslsigncode passes a signature whose timestamp does not
# verify while the certificate is valid, saying so in one line.
expired=$(($(date -d "$(openssl x509 -in "$keys/signing.pem" -noout -enddate | cut -d= -f2)" +%s) + 86400))
authenticode_verify() { # FILE: osslsigncode's verdict then, in $work/verify
	osslsigncode verify -CAfile "$keys/ca.pem" -TSA-CAfile "$keys/ca.pem" -time "$expired" -in "$1" >"$work/verify" 2>&1
}
authenticode_verifies() {
	authenticode_verify "$1" && grep -q '^Timestamp Server Signature verification: ok' "$work/verify" &&
		grep -q '^Signature verification: ok' "$work/verify"
}
# The same program signed without a timestamp passes now, and fails then
# because the certificate has expired.
osslsigncode sign -pkcs12 "$keys/signing.p12" -readpass "$keys/password" -h sha256 -n horvit \
	-time "$SOURCE_DATE_EPOCH" -in "$build/win64/horvit.exe" -out "$work/untimestamped.exe" >/dev/null
osslsigncode verify -CAfile "$keys/ca.pem" -in "$work/untimestamped.exe" >"$work/verify" 2>&1 ||
	fail "osslsigncode verify, now, a program signed without a timestamp: $(cat "$work/verify")"
! authenticode_verify "$work/untimestamped.exe" && grep -q 'certificate has expired' "$work/verify" ||
	fail "osslsigncode verify, once its certificate has expired, a program signed without a timestamp: $(cat "$work/verify")"
le() { od -An -tu"$3" -j "$2" -N"$3" "$1" | tr -d ' '; }
# SIGNED is UNSIGNED but for what Authenticode adds: in the header the
# checksum and the certificate table's entry, after the end zeros to an
# 8-byte boundary, then the table, to the end of the file.
only_authenticode_added() { # UNSIGNED SIGNED
	header=$(($(le "$1" 60 4) + 24))
	checksum=$((header + 64))
	case $(le "$1" "$header" 2) in
	267) entry=$((header + 128)) ;;
	523) entry=$((header + 144)) ;;
	*) fail "$1: no PE32 or PE32+ header" ;;
	esac
	size=$(stat -c %s "$1")
	table=$(le "$2" "$entry" 4)
	[ "$table" -eq $(((size + 7) / 8 * 8)) ] && [ $((table + $(le "$2" $((entry + 4)) 4))) -eq "$(stat -c %s "$2")" ] ||
		fail "$2: its certificate table is not where Authenticode appends it"
	differs=$(cmp -l -n "$size" "$1" "$2" | awk -v checksum="$checksum" -v entry="$entry" '
		{ at = $1 - 1 }
		at < checksum || at >= entry + 8 || (at >= checksum + 4 && at < entry) { print at }')
	[ -z "$differs" ] || fail "$2 differs from $1 at bytes $differs"
	[ -z "$(tail -c +$((size + 1)) "$2" | head -c $((table - size)) | tr -d '\0')" ] ||
		fail "$2 pads the program with more than zeros"
}
for windows in win32 win64; do
	mkdir "$work/$windows"
	unzip -q "horvit-$version-$windows.zip" -d "$work/$windows/zip"
	program=$work/$windows/zip/horvit-$version-$windows/bin/horvit.exe
	msi=horvit-$version-$windows.msi
	for signed in "$program" "$msi"; do
		authenticode_verifies "$signed" || fail "osslsigncode verify $signed: $(cat "$work/verify")"
	done
	only_authenticode_added "$build/$windows/horvit.exe" "$program"
	msiextract -C "$work/$windows/msi" "$msi" >/dev/null
	cmp -s "$program" "$(find "$work/$windows/msi" -name horvit.exe)" || fail "$msi does not hold the signed program"
	code=$(x86_64-w64-mingw32-objdump -h "$program" | awk '$2 == ".text" { print $6 }')
	changed "$program" $((0x$code + 16)) "$work/$windows/code-changed.exe"
	changed "$msi" $(($(offset_of "$msi" MSCF) + 64)) "$work/$windows/stream-changed.msi"
	for tampered in code-changed.exe stream-changed.msi; do
		! authenticode_verifies "$work/$windows/$tampered" || fail "osslsigncode verifies $windows's $tampered"
	done
done

# A new signing key, for the one release that holds both (both_keys.sh): a
# new key the old one has not signed is refused, and nothing changes; once
# it has, the key file holds the two keys alone, the new one with the old
# one's certification, SHA256SUMS names the file's checksum, and the old
# key's SHA256SUMS.asc verifies with the key file alone.
signer() { env -u GNUPGHOME HOME="$keys/home" "$@"; }
cp -R "$work/release" "$work/both-keys"
signer gpg --no-options --batch --quiet --passphrase '' \
	--quick-generate-key 'horvit next release <release@horvit.invalid>' rsa3072 sign 2y 2>/dev/null
new_key=$(signer gpg --no-options --batch --with-colons --list-keys 'horvit next release' |
	awk -F: '$1 == "fpr" { print $10; exit }')
(cd "$work/both-keys" && sha256sum SHA256SUMS SHA256SUMS.asc horvit-signing-key.asc) >"$work/before-both-keys"
signer env SIGNING_KEY="$signing_key" sh "$source_dir/packaging/both_keys.sh" "$work/both-keys" "$new_key" \
	>"$work/both-keys.log" 2>&1 && fail "both_keys.sh took a new key the old one has not signed"
grep -q "carries no valid certification by $signing_key" "$work/both-keys.log" ||
	fail "both_keys.sh refused without saying why: $(cat "$work/both-keys.log")"
(cd "$work/both-keys" && sha256sum -c --quiet "$work/before-both-keys") || fail "both_keys.sh refused, but changed the release"
signer gpg --no-options --batch --quiet --local-user "$signing_key" --quick-sign-key "$new_key"
signer env SIGNING_KEY="$signing_key" sh "$source_dir/packaging/both_keys.sh" "$work/both-keys" "$new_key" \
	>"$work/both-keys.log" 2>&1 || fail "both_keys.sh: $(cat "$work/both-keys.log")"
cd "$work/both-keys"
gpg --no-options --batch --with-colons --show-keys horvit-signing-key.asc 2>/dev/null |
	awk -F: '$1 == "pub" { pub = 1 } $1 == "sub" { pub = 0 } $1 == "fpr" && pub { print $10 }' | sort >"$work/both-fingerprints"
printf '%s\n' "$signing_key" "$new_key" | sort | cmp -s - "$work/both-fingerprints" ||
	fail "the two-key file holds: $(cat "$work/both-fingerprints")"
! grep -q "gpg.conf was read" horvit-signing-key.asc SHA256SUMS.asc || fail "both_keys.sh read the signer's gpg.conf"
GNUPGHOME=$work/both-keys-verifier
mkdir -m 0700 "$GNUPGHOME"
gpg --no-options --batch --quiet --import horvit-signing-key.asc 2>/dev/null
gpg --no-options --batch --with-colons --check-signatures "$new_key" 2>/dev/null |
	awk -F: -v old="${signing_key#????????????????????????}" '$1 == "sig" && $2 == "!" && $5 == old { found = 1 }
		END { exit !found }' || fail "the new key carries no certification by the old"
gpg --no-options --batch --dearmor <horvit-signing-key.asc >"$work/both-keys.gpg"
gpgv --status-fd 1 --keyring "$work/both-keys.gpg" SHA256SUMS.asc SHA256SUMS >"$work/gpgv" 2>&1 &&
	[ "$(awk '$2 == "VALIDSIG" { print $NF }' "$work/gpgv")" = "$signing_key" ] ||
	fail "SHA256SUMS.asc does not verify by the old key against the two-key file: $(cat "$work/gpgv")"
sha256sum -c --quiet SHA256SUMS || fail "SHA256SUMS does not hold the two-key file's checksum"
echo "signed release: every signature verifies, and fails on a changed byte; a new key joins the old for one release"
