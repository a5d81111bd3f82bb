#!/bin/sh
# Packs the builds under BUILD_DIR into OUT_DIR: a Debian package, a
# tarball and, for the processors RPM distributions ship, an RPM of each
# Linux build (linux-builds), a ZIP and an installer (MSI, windows/msi.sh)
# of each Windows build, and SHA256SUMS.
# Signs what it is given keys for, each key optional and each one missing
# said in one line:
#   SIGNING_KEY      the fingerprint of an OpenPGP key that gpg finds
#                    (GNUPGHOME): the RPMs, SHA256SUMS (SHA256SUMS.asc) and
#                    the apt and RPM repositories (repositories.sh) and the
#                    pacman repository (pacman.sh), with the key's public
#                    part beside them;
#   REPOSITORY_URL   where OUT_DIR will be published: an apt source, a
#                    .repo file and a pacman.conf section that name the
#                    repositories there, and the AUR's PKGBUILD (pacman.sh);
#                    an https:// one, the winget and Scoop manifests too
#                    (windows/manifests.sh: WINGET_IDENTIFIER);
#   HOMEPAGE_URL     the project's home page, REPOSITORY_URL/ by default;
#   AUTHENTICODE_PKCS12 with AUTHENTICODE_PASSWORD_FILE (a file holding
#                    its password), or a key in a token:
#                    AUTHENTICODE_PKCS11_MODULE, AUTHENTICODE_PKCS11_KEY (a
#                    PKCS#11 URI), AUTHENTICODE_CERT (the certificate and
#                    the chain up to the authority) and, for the PIN,
#                    AUTHENTICODE_PASSWORD_FILE: the Windows programs, then
#                    the installers, timestamped by AUTHENTICODE_TIMESTAMP_URL,
#                    an RFC 3161 server, which a key needs (none: no
#                    timestamp).
# Every time is SOURCE_DATE_EPOCH, every owner root and every list sorted,
# so one commit always gives the same bytes, signed with the same keys too
# (but for a timestamp; openpgp.sh says what time gpg signs at).
# VERSION, for the suite's upgrades alone, packs the builds as another
# version.
# usage: package.sh BUILD_DIR OUT_DIR [VERSION]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
: "${SOURCE_DATE_EPOCH:?must be set, to the last commit time as make package sets it}"
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
umask 022
version=${3:-$(sed -n 's/^project(horvit VERSION \([0-9]*\.[0-9]*\.[0-9]*\).*/\1/p' "$source_dir/CMakeLists.txt")}
maintainer="The horvit authors <maintainers@horvit.invalid>"
# The packages' one summary and description, Debian's and the RPMs' alike.
summary="print the local time of day to the millisecond"
description="horvit reads the clock once and prints the current local time of day as
one line, HH:MM:SS.mmm, and exits. It takes no options and reads no input;
it exits with status 1 when the clock cannot be read or the line cannot be
written."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
	echo "package.sh: $*" >&2
	exit 1
}
# The public key, as apt, rpm, dnf and zypper read it, and where the apt
# source tells apt to find it.
public_key=horvit-signing-key.asc
apt_keyring=/etc/apt/keyrings/$public_key

. "$here/openpgp.sh"
if [ -n "${SIGNING_KEY:-}" ]; then
	openpgp_signing_key || fail "$openpgp_refusal"
else
	echo "no SIGNING_KEY: no SHA256SUMS.asc, no signed RPMs, no apt, RPM or pacman repository, no apt source, .repo file or pacman.conf section"
fi
# An address goes into configuration files line by line: no blank in it.
case ${REPOSITORY_URL:-} in
*[[:space:][:cntrl:]]*) fail "REPOSITORY_URL holds a blank or a control character" ;;
esac
HOMEPAGE_URL=${HOMEPAGE_URL:-${REPOSITORY_URL:+${REPOSITORY_URL%/}/}}
export HOMEPAGE_URL
if [ -n "${AUTHENTICODE_PKCS12:-}" ] && [ -n "${AUTHENTICODE_PKCS11_MODULE:-}" ]; then
	fail "AUTHENTICODE_PKCS12 and AUTHENTICODE_PKCS11_MODULE both given: one key signs"
elif [ -n "${AUTHENTICODE_PKCS12:-}" ]; then
	authenticode_key=pkcs12
	[ -r "${AUTHENTICODE_PASSWORD_FILE:-}" ] ||
		fail "AUTHENTICODE_PKCS12 needs AUTHENTICODE_PASSWORD_FILE, a readable file holding its password"
elif [ -n "${AUTHENTICODE_PKCS11_MODULE:-}" ]; then
	authenticode_key=pkcs11
	[ -n "${AUTHENTICODE_PKCS11_KEY:-}" ] && [ -r "${AUTHENTICODE_CERT:-}" ] ||
		fail "AUTHENTICODE_PKCS11_MODULE needs AUTHENTICODE_PKCS11_KEY and AUTHENTICODE_CERT, a readable file"
	# The key's address goes on osslsigncode's command line, which anyone
	# may read: the PIN goes in its file.
	case $AUTHENTICODE_PKCS11_KEY in
	*pin-value=*) fail "AUTHENTICODE_PKCS11_KEY holds a PIN (pin-value): put it in AUTHENTICODE_PASSWORD_FILE" ;;
	esac
else
	authenticode_key=
	echo "no Authenticode key (AUTHENTICODE_PKCS12 or AUTHENTICODE_PKCS11_MODULE): the Windows programs and installers are unsigned"
fi
# Windows judges a signature without a timestamp by its certificate as it
# is now: once the certificate expires, so do the signatures.
case $authenticode_key/${AUTHENTICODE_TIMESTAMP_URL:-} in
/*) ;;
*/) fail "an Authenticode key needs AUTHENTICODE_TIMESTAMP_URL, an RFC 3161 server: without a timestamp its signatures expire with its certificate (none signs without one)" ;;
*/none) echo "no timestamp (AUTHENTICODE_TIMESTAMP_URL=none): the Windows signatures expire with their certificate" ;;
esac

put() { # MODE FILE DESTINATION
	mkdir -p "$(dirname "$3")"
	cp "$2" "$3"
	chmod "$1" "$3"
}
gzipped() { # MODE FILE DESTINATION
	mkdir -p "$(dirname "$3")"
	gzip -9nc "$2" >"$3"
	chmod "$1" "$3"
}
stamp() { find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +; }

# An RPM signed in place, its header by the OpenPGP key, as rpm checks it.
# rpm calls gpg2 unless told, which Debian names gpg. The signer's HOME
# stays: gpg finds the key in ~/.gnupg when GNUPGHOME is not set.
sign_rpm() { # FILE
	rpmsign --addsign --define "__gpg $(command -v gpg)" --define "_gpg_name $openpgp_subkey!" \
		--define "_gpg_sign_cmd_extra_args $(openpgp_options)" "$1" >"$work/rpmsign.log" 2>&1 || {
		cat "$work/rpmsign.log" >&2
		fail "rpmsign could not sign $1"
	}
}

# A Windows program or installer signed, with SHA-256 and the commit's time;
# the password or PIN is read from its file, never given as an argument.
authenticode() { # FILE SIGNED_FILE
	case $authenticode_key in
	pkcs12) set -- -pkcs12 "$AUTHENTICODE_PKCS12" -readpass "$AUTHENTICODE_PASSWORD_FILE" -in "$1" -out "$2" ;;
	pkcs11)
		set -- -pkcs11module "$AUTHENTICODE_PKCS11_MODULE" -key "$AUTHENTICODE_PKCS11_KEY" \
			-certs "$AUTHENTICODE_CERT" -in "$1" -out "$2"
		[ -z "${AUTHENTICODE_PASSWORD_FILE:-}" ] || set -- -readpass "$AUTHENTICODE_PASSWORD_FILE" "$@"
		;;
	esac
	[ "$AUTHENTICODE_TIMESTAMP_URL" = none ] || set -- -ts "$AUTHENTICODE_TIMESTAMP_URL" "$@"
	osslsigncode sign -h sha256 -n horvit -time "$SOURCE_DATE_EPOCH" "$@" >"$work/osslsigncode.log" 2>&1 || {
		cat "$work/osslsigncode.log" >&2
		fail "osslsigncode could not sign $1"
	}
}

debian_package() { # PRESET ARCH
	root=$work/deb-$2
	put 0755 "$build/$1/horvit" "$root/usr/bin/horvit"
	gzipped 0644 "$build/$1/horvit.1" "$root/usr/share/man/man1/horvit.1.gz"
	put 0644 "$here/debian/copyright" "$root/usr/share/doc/horvit/copyright"
	gzipped 0644 "$here/debian/changelog" "$root/usr/share/doc/horvit/changelog.gz"
	put 0644 "$here/debian/lintian-overrides" "$root/usr/share/lintian/overrides/horvit"
	mkdir -p "$root/DEBIAN"
	(cd "$root" && find usr -type f | sort | xargs md5sum) >"$root/DEBIAN/md5sums"
	installed_size=$(find "$root/usr" -type f -printf '%s\n' | awk '{ k += int(($1 + 1023) / 1024) } END { print k }')
	cat >"$root/DEBIAN/control" <<-CONTROL
	Package: horvit
	Version: $version
	Architecture: $2
	Maintainer: $maintainer
	Installed-Size: $installed_size
	Section: utils
	Priority: optional
	Description: $summary
	$(echo "$description" | sed 's/^/ /')
	CONTROL
	chmod 0644 "$root/DEBIAN/md5sums" "$root/DEBIAN/control"
	find "$root" -type d -exec chmod 0755 {} +
	stamp "$root"
	dpkg-deb --root-owner-group -Zxz -z9 --build "$root" "$out/horvit_${version}_$2.deb" >/dev/null
}

# Debian's changelog as an RPM %changelog: each entry's trailer becomes its
# heading, "* Sun Dec 13 2026 NAME <MAIL> - VERSION-1", and its items "- ...".
rpm_changelog() {
	awk '
	/^[a-z]/ { entry_version = $2; gsub(/[()]/, "", entry_version); items = ""; next }
	/^  \* / { sub(/^  \* /, "- "); items = items $0 "\n"; next }
	/^    / { sub(/^    /, "  "); items = items $0 "\n"; next }
	/^ -- / {
		split($0, trailer, "  ")
		sub(/^ -- /, "", trailer[1])
		split(trailer[2], date, /,? /)
		printf "%s* %s %s %s %s %s - %s-1\n%s", separator, date[1], date[3], date[2], date[4],
			trailer[1], entry_version, items
		separator = "\n"
	}' "$here/debian/changelog"
}

rpm_package() { # PRESET RPM_ARCH
	# No stripping, no compressing again, no build-id links: the package holds
	# the build's files as they are. A fixed build host, and SOURCE_DATE_EPOCH
	# as the build time and as the latest file time, give the same bytes from
	# any machine; HOME keeps the builder's own ~/.rpmmacros out.
	gzipped 0644 "$build/$1/horvit.1" "$work/rpm-$2/horvit.1.gz"
	HOME=$work rpmbuild --quiet -bb --target "$2" \
		--define "_topdir $work/rpm-$2" \
		--define "_rpmdir $out" \
		--define "_rpmfilename %{NAME}-%{VERSION}-%{RELEASE}.%{ARCH}.rpm" \
		--define "__spec_install_post %{nil}" \
		--define "_build_id_links none" \
		--define "_docdir_fmt %{NAME}" \
		--define "_binary_payload w6.xzdio" \
		--define "_buildhost reproducible" \
		--define "source_date_epoch_from_changelog 0" \
		--define "use_source_date_epoch_as_buildtime 1" \
		--define "clamp_mtime_to_source_date_epoch 1" \
		--define "horvit_program $build/$1/horvit" \
		--define "horvit_manual $work/rpm-$2/horvit.1.gz" \
		--define "horvit_license $source_dir/LICENSE" \
		--define "horvit_copyright $here/debian/copyright" \
		"$work/horvit.rpmbuild" >/dev/null
}

archive() { # FOLDER: makes it into FOLDER.tar.gz or FOLDER.zip
	stamp "$work/$1"
	case $1 in
	*-linux-*)
		(cd "$work" && tar --sort=name --owner=0 --group=0 --numeric-owner --format=gnu \
			--mtime="@$SOURCE_DATE_EPOCH" -cf - "$1") |
			gzip -9n >"$out/$1.tar.gz"
		;;
	*)
		(cd "$work" && find "$1" | sort | zip -X -9 -q -@ "$out/$1.zip")
		;;
	esac
}

rm -rf "$out"/horvit[_-]* "$out"/horvit.* "$out"/SHA256SUMS* "$out/apt" "$out/rpm" "$out/manifests"
# The summary begins with a capital in an RPM, as rpmlint and the RPM
# distributions want, and in lower case in a Debian package, as Debian wants.
rpm_summary=$(echo "$summary" | sed 's/^./\u&/')
awk -v version="$version" -v summary="$rpm_summary" -v maintainer="$maintainer" \
	-v description="$description" -v changelog="$(rpm_changelog)" '
	{
		gsub(/@VERSION@/, version); gsub(/@SUMMARY@/, summary); gsub(/@MAINTAINER@/, maintainer)
	}
	$0 == "@DESCRIPTION@" { $0 = description }
	$0 == "@CHANGELOG@" { $0 = changelog }
	{ print }' "$here/rpm/horvit.rpmbuild.in" >"$work/horvit.rpmbuild"
grep -v '^#' "$here/linux-builds" | while read -r preset arch target rpm_arch pacman_arch; do
	debian_package "$preset" "$arch"
	if [ "$rpm_arch" != - ]; then
		rpm_package "$preset" "$rpm_arch"
		[ -z "${SIGNING_KEY:-}" ] || sign_rpm "$out/horvit-$version-1.$rpm_arch.rpm"
	fi
	folder=horvit-$version-linux-$target
	put 0755 "$build/$preset/horvit" "$work/$folder/bin/horvit"
	gzipped 0644 "$build/$preset/horvit.1" "$work/$folder/share/man/man1/horvit.1.gz"
	put 0644 "$source_dir/README.md" "$work/$folder/README.md"
	put 0644 "$source_dir/LICENSE" "$work/$folder/LICENSE"
	# musl's notice, as the program holds musl.
	put 0644 "$here/debian/copyright" "$work/$folder/copyright"
	archive "$folder"
done
# The program is signed before it goes into the ZIP and the installer, and
# the installer after.
for windows in win32 win64; do
	folder=horvit-$version-$windows
	program=$build/$windows/horvit.exe
	installer=$out/$folder.msi
	if [ -n "$authenticode_key" ]; then
		authenticode "$program" "$work/$windows.exe"
		program=$work/$windows.exe
		installer=$work/$folder.msi
	fi
	put 0755 "$program" "$work/$folder/bin/horvit.exe"
	put 0644 "$source_dir/README.md" "$work/$folder/README.md"
	put 0644 "$source_dir/LICENSE" "$work/$folder/LICENSE"
	archive "$folder"
	sh "$here/windows/msi.sh" "$windows" "$program" "$installer" ${3:+"$version"}
	[ -z "$authenticode_key" ] || authenticode "$installer" "$out/$folder.msi"
done

if [ -n "${SIGNING_KEY:-}" ]; then
	gpg --no-options --batch --armor --export --export-options export-minimal "$SIGNING_KEY" >"$out/$public_key"
	sh "$here/repositories.sh" "$out"
	if [ -n "${REPOSITORY_URL:-}" ]; then
		url=${REPOSITORY_URL%/}
		cat >"$out/horvit.sources" <<-SOURCE
		Types: deb
		URIs: $url/apt
		Suites: stable
		Components: main
		Signed-By: $apt_keyring
		SOURCE
		# dnf 4, dnf 5 and zypper read the same file; pkg_gpgcheck is
		# gpgcheck's later name.
		cat >"$out/horvit.repo" <<-REPO
		[horvit]
		name=horvit
		baseurl=$url/rpm
		enabled=1
		gpgcheck=1
		repo_gpgcheck=1
		pkg_gpgcheck=1
		gpgkey=$url/$public_key
		REPO
	fi
fi
[ -n "${REPOSITORY_URL:-}" ] || echo "no REPOSITORY_URL: no apt source (horvit.sources), .repo file (horvit.repo), pacman.conf section (horvit.pacman.conf) or AUR PKGBUILD (aur/)"
sh "$here/pacman.sh" "$build" "$out" "$version" "$rpm_summary" "$maintainer"
# The Windows package managers' manifests name the signed installers and ZIPs.
sh "$here/windows/manifests.sh" "$out" "$version" "$rpm_summary"
(cd "$out" && sha256sum horvit_*.deb horvit-*.rpm horvit-*.tar.gz horvit-*.zip horvit-*.msi \
	$(ls "$public_key" horvit.sources horvit.repo horvit.pacman.conf horvit.json 2>/dev/null) \
	$(find manifests -type f 2>/dev/null | sort) >SHA256SUMS)
[ -z "${SIGNING_KEY:-}" ] || openpgp --armor --detach-sign --output "$out/SHA256SUMS.asc" "$out/SHA256SUMS"
ls "$out"
