#!/bin/sh
# Makes the apt and RPM repositories of the release in RELEASE_DIR, signed
# with the OpenPGP key SIGNING_KEY names: RELEASE_DIR/apt, suite stable and
# component main, from its Debian packages, and RELEASE_DIR/rpm, for dnf
# and zypper, from its RPMs. Each holds this release alone; published at
# REPOSITORY_URL (package.sh), it replaces the one before, and apt, dnf and
# zypper upgrade from there. Every time is SOURCE_DATE_EPOCH.
# usage: repositories.sh RELEASE_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
release=$(cd "$1" && pwd)
: "${SIGNING_KEY:?must name the OpenPGP key that signs the repositories}"
: "${SOURCE_DATE_EPOCH:?must be set, to the last commit time as make package sets it}"
export TZ=UTC LC_ALL=C
. "$here/openpgp.sh"

# apt: the packages in a pool, an index of each architecture's, and the
# suite's Release, which names each index by its checksums and is signed
# twice, inline (InRelease) and apart (Release.gpg), as apt reads either.
apt=$release/apt
suite=$apt/dists/stable
rm -rf "$apt"
mkdir -p "$apt/pool/main"
cp "$release"/horvit_*.deb "$apt/pool/main/"
architectures=$(grep -v '^#' "$here/linux-builds" | awk '{ print $2 }' | tr '\n' ' ' | sed 's/ $//')
for arch in $architectures; do
	mkdir -p "$suite/main/binary-$arch"
	(cd "$apt" && apt-ftparchive --arch "$arch" packages pool/main) >"$suite/main/binary-$arch/Packages"
	gzip -9n <"$suite/main/binary-$arch/Packages" >"$suite/main/binary-$arch/Packages.gz"
done
release_field=APT::FTPArchive::Release
apt-ftparchive -o "$release_field::Origin=horvit" -o "$release_field::Label=horvit" \
	-o "$release_field::Suite=stable" -o "$release_field::Codename=stable" -o "$release_field::Components=main" \
	-o "$release_field::Architectures=$architectures" \
	-o "$release_field::Date=$(date -u -R -d "@$SOURCE_DATE_EPOCH")" \
	release "$suite" >"$release/Release.tmp"
mv "$release/Release.tmp" "$suite/Release"
openpgp --clearsign --output "$suite/InRelease" "$suite/Release"
openpgp --armor --detach-sign --output "$suite/Release.gpg" "$suite/Release"

# RPM: the packages and their metadata, whose index repomd.xml is signed
# apart. createrepo_c records each package's time: the commit's, as every
# other time is.
rpm=$release/rpm
rm -rf "$rpm"
mkdir -p "$rpm"
cp "$release"/horvit-*.rpm "$rpm/"
touch -d "@$SOURCE_DATE_EPOCH" "$rpm"/*.rpm
createrepo_c --quiet --no-database --revision "$SOURCE_DATE_EPOCH" --set-timestamp-to-revision "$rpm" >/dev/null
openpgp --armor --detach-sign --output "$rpm/repodata/repomd.xml.asc" "$rpm/repodata/repomd.xml"
find "$apt" "$rpm" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
