#!/bin/sh
# Installs the native build into a scratch prefix and packs every build,
# then checks what a user receives: a Debian package and a tarball for each
# Linux build, an RPM for most, a ZIP and an installer (MSI) for each
# Windows one, and SHA256SUMS; their contents, the packages' fields and
# lintian's and rpmlint's verdicts, the installers' product, upgrades and
# PATH entry, that every file each holds is its source byte for byte (the
# program the suite tested among them); and the amd64 Debian package and
# the x86_64 RPM installed, alone and over an older version, verified and
# removed again. (The suite installs the MSIs under Wine.)
# usage: delivery.sh SOURCE_DIR BUILD_DIR
set -eu
source_dir=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
	echo "FAIL: $*" >&2
	exit 1
}
listing() { # ARCHIVE: its files, without the top folder
	case $1 in
	*.zip) unzip -Z1 "$1" ;;
	*) tar tzf "$1" ;;
	esac | grep -v '/$' | sed 's|^[^/]*/||' | LC_ALL=C sort | tr '\n' ' '
}
# Every file each kind of package holds, a line each: its path in the
# package and what it is made from, a file of the build (build/FILE: the
# program the suite ran on its processor, its manual page) or of the source
# tree. A .gz is its source compressed by gzip, compared unpacked. (The
# RPMs' %changelog, made from Debian's, is no file: it is checked below.)
sources='deb	usr/bin/horvit				build/horvit
deb	usr/share/man/man1/horvit.1.gz		build/horvit.1
deb	usr/share/doc/horvit/copyright		packaging/debian/copyright
deb	usr/share/doc/horvit/changelog.gz	packaging/debian/changelog
deb	usr/share/lintian/overrides/horvit	packaging/debian/lintian-overrides
rpm	usr/bin/horvit				build/horvit
rpm	usr/share/man/man1/horvit.1.gz		build/horvit.1
rpm	usr/share/licenses/horvit/LICENSE	LICENSE
rpm	usr/share/licenses/horvit/copyright	packaging/debian/copyright
tarball	bin/horvit				build/horvit
tarball	share/man/man1/horvit.1.gz		build/horvit.1
tarball	README.md				README.md
tarball	LICENSE					LICENSE
tarball	copyright				packaging/debian/copyright
zip	bin/horvit.exe				build/horvit.exe
zip	README.md				README.md
zip	LICENSE					LICENSE
msi	horvit.exe				build/horvit.exe
msi	README.md				README.md
msi	LICENSE					LICENSE'
# ROOT, where PACKAGE (a KIND of PRESET's build) is unpacked, holds the
# files the table gives KIND and no other, each its source byte for byte.
holds_its_sources() { # KIND PRESET PACKAGE ROOT
	echo "$sources" | awk -v kind="$1" '$1 == kind { print $2, $3 }' >"$work/sources"
	cut -d ' ' -f 1 "$work/sources" | LC_ALL=C sort >"$work/files"
	(cd "$4" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) | diff "$work/files" - >&2 ||
		fail "$3: its files differ from those the table of sources gives it as above"
	while read -r file source; do
		case $source in
		build/*) source=$build/$2/${source#build/} ;;
		*) source=$source_dir/$source ;;
		esac
		case $file in
		*.gz) gunzip -c "$4/$file" | cmp -s - "$source" ;;
		*) cmp -s "$4/$file" "$source" ;;
		esac || fail "$3: $file does not hold $source byte for byte"
	done <"$work/sources"
}

cmake --install "$build/native" --prefix "$work/prefix" >/dev/null
[ "$(cd "$work/prefix" && find . -type f | LC_ALL=C sort | tr '\n' ' ')" = "./bin/horvit ./share/man/man1/horvit.1 " ] ||
	fail "installed files: $(cd "$work/prefix" && find . -type f)"
"$work/prefix/bin/horvit" | grep -Eqx '[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\.[0-9]{3}' ||
	fail "the installed program does not print the time"

# Without keys, as a release is made where none is given, which says so.
SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct) \
	env -u SIGNING_KEY -u REPOSITORY_URL -u AUTHENTICODE_PKCS12 -u AUTHENTICODE_PKCS11_MODULE \
	sh "$source_dir/packaging/package.sh" "$build" "$work/packages" >"$work/package.log"
for missing in 'no SIGNING_KEY: ' 'no REPOSITORY_URL: ' 'no Authenticode key '; do
	grep -q "^$missing" "$work/package.log" || fail "package.sh without keys does not say \"$missing...\""
done
cd "$work/packages"
linux_builds=$(grep -v '^#' "$source_dir/packaging/linux-builds")
expected=$({
	echo "$linux_builds" | while read -r preset arch target rpm_arch pacman_arch; do
		echo "horvit_1.0.1_$arch.deb"
		echo "horvit-1.0.1-linux-$target.tar.gz"
	done
	# An RPM for each processor the Fedora, RHEL and openSUSE families ship.
	for rpm_arch in x86_64 aarch64 i686 armv7hl ppc64le s390x; do
		echo "horvit-1.0.1-1.$rpm_arch.rpm"
	done
	printf '%s\n' SHA256SUMS horvit-1.0.1-win32.zip horvit-1.0.1-win64.zip horvit-1.0.1-win32.msi \
		horvit-1.0.1-win64.msi
} | LC_ALL=C sort | tr '\n' ' ')
[ "$(ls | LC_ALL=C sort | tr '\n' ' ')" = "$expected" ] || fail "packages: $(ls), not $expected"
# Each release file once and nothing else: sha256sum -c checks only the
# lines there are.
sed 's/^[0-9a-f]\{64\}  //' SHA256SUMS | LC_ALL=C sort >"$work/listed"
ls | grep -vx SHA256SUMS | LC_ALL=C sort | diff - "$work/listed" >&2 ||
	fail "SHA256SUMS does not name each release file once: its names differ from theirs as above"
sha256sum --quiet -c SHA256SUMS || fail "SHA256SUMS does not match"

echo "$linux_builds" | while read -r preset arch target rpm_arch pacman_arch; do
	deb=horvit_1.0.1_$arch.deb
	field() { dpkg-deb -f "$deb" "$1"; }
	[ "$(field Package) $(field Version) $(field Architecture) $(field Section)" = "horvit 1.0.1 $arch utils" ] ||
		fail "$deb: $(dpkg-deb -f "$deb")"
	[ -z "$(field Depends)" ] || fail "$deb depends on: $(field Depends)"
	[ "$(field Description | wc -l)" -ge 2 ] || fail "$deb has no long description"
	dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $2, $6 }' >"$work/$arch.files"
	printf '%s\n' "root/root ./usr/bin/horvit" "root/root ./usr/share/doc/horvit/changelog.gz" \
		"root/root ./usr/share/doc/horvit/copyright" "root/root ./usr/share/lintian/overrides/horvit" \
		"root/root ./usr/share/man/man1/horvit.1.gz" | cmp -s - "$work/$arch.files" ||
		fail "$deb holds: $(cat "$work/$arch.files")"
	dpkg-deb -x "$deb" "$work/$arch"
	holds_its_sources deb "$preset" "$deb" "$work/$arch"
	tarball=horvit-1.0.1-linux-$target.tar.gz
	[ "$(listing "$tarball")" = "LICENSE README.md bin/horvit copyright share/man/man1/horvit.1.gz " ] ||
		fail "$tarball holds: $(listing "$tarball")"
	mkdir -p "$work/tarballs"
	tar xzf "$tarball" -C "$work/tarballs"
	holds_its_sources tarball "$preset" "$tarball" "$work/tarballs/horvit-1.0.1-linux-$target"
	[ "$rpm_arch" != - ] || continue
	rpm=horvit-1.0.1-1.$rpm_arch.rpm
	query() { rpm -qp --qf "$1" "$rpm"; }
	[ "$(query '%{NAME} %{VERSION} %{RELEASE} %{ARCH} %{LICENSE}')" = "horvit 1.0.1 1 $rpm_arch MIT" ] ||
		fail "$rpm: $(rpm -qpi "$rpm")"
	# The Debian package's text: its synopsis with a capital, its long description.
	[ "$(query '%{SUMMARY}\n%{DESCRIPTION}')" = "$(field Description | sed '1s/^./\u&/; 2,$s/^ //')" ] ||
		fail "$rpm's summary and description are not its Debian package's: $(query '%{SUMMARY}\n%{DESCRIPTION}')"
	[ -z "$(rpm -qpR "$rpm" | grep -v '^rpmlib(')" ] || fail "$rpm requires: $(rpm -qpR "$rpm")"
	[ -z "$(rpm -qp --scripts --triggers "$rpm")" ] || fail "$rpm runs: $(rpm -qp --scripts --triggers "$rpm")"
	changelog=$(rpm -qp --changelog "$rpm")
	echo "$changelog" | head -1 | grep -Eqx '\* [A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{1,2} [0-9]{4} .+ - 1\.0\.1-1' ||
		fail "$rpm's changelog: $changelog"
	# It is made from Debian's changelog: its headings are Debian's trailers
	# in rpm's own form (the day without the time), which is checked above;
	# its items are Debian's, "- " for "  * " and the lines that go on with
	# them indented by two instead of four.
	[ "$(echo "$changelog" | sed -n -e 's/^- /  * /p' -e t -e 's/^  /    /p')" = \
		"$(grep '^  ' "$source_dir/packaging/debian/changelog")" ] ||
		fail "$rpm's changelog does not hold the items of packaging/debian/changelog: $changelog"
	# Mode, owner, flag (l: %license, d: documentation) and path of each.
	query '[%{FILEMODES:perms} %{FILEUSERNAME}/%{FILEGROUPNAME} %{FILEFLAGS:fflags} %{FILENAMES}\n]' >"$work/rpm-$rpm_arch.files"
	printf '%s\n' "-rwxr-xr-x root/root  /usr/bin/horvit" "drwxr-xr-x root/root  /usr/share/licenses/horvit" \
		"-rw-r--r-- root/root l /usr/share/licenses/horvit/LICENSE" \
		"-rw-r--r-- root/root l /usr/share/licenses/horvit/copyright" \
		"-rw-r--r-- root/root d /usr/share/man/man1/horvit.1.gz" | cmp -s - "$work/rpm-$rpm_arch.files" ||
		fail "$rpm holds: $(cat "$work/rpm-$rpm_arch.files")"
	mkdir "$work/rpm-$rpm_arch"
	rpm2cpio "$rpm" | (cd "$work/rpm-$rpm_arch" && cpio -idm --quiet)
	holds_its_sources rpm "$preset" "$rpm" "$work/rpm-$rpm_arch"
done
# Errors and warnings; pedantic and informational tags are shown, not failed.
# One run for all the Debian packages: lintian's start-up is most of its time.
lintian -EvI --pedantic horvit_*.deb >"$work/lintian" 2>&1 || true
if grep -Eq '^(E|W):' "$work/lintian"; then
	fail "lintian on the Debian packages: $(cat "$work/lintian")"
fi
"$work/amd64/usr/bin/horvit" | grep -Eqx '[0-9:]{8}\.[0-9]{3}' || fail "the amd64 package's program"

# rpmlint as the project configures it for unsigned RPMs: no error and no
# warning.
rpmlint -c "$source_dir/packaging/rpm/rpmlint.toml" -r "$source_dir/packaging/rpm/unsigned.rpmlintrc" horvit-*.rpm \
	>"$work/rpmlint" 2>&1 || true
if grep -Eq ': (E|W): ' "$work/rpmlint" || ! grep -q ' 6 packages .* 0 errors, 0 warnings' "$work/rpmlint"; then
	fail "rpmlint: $(cat "$work/rpmlint")"
fi

# The amd64 Debian package and the x86_64 RPM as a user installs them, each
# into an empty root and package database of its own (Debian's rpm warns
# that it is not the system's package manager): alone, then over an older
# version of the package. That one is made here from this one's files: its
# program a script, and one file more, as a later version may drop one.
older=0.9
make_older() { # ROOT: this version's files under ROOT/usr, made the older one's
	printf '#!/bin/sh\necho "horvit %s"\n' "$older" >"$1/usr/bin/horvit"
	mkdir -p "$1/usr/share/doc/horvit"
	echo "horvit $older, which a later version replaces." >"$1/usr/share/doc/horvit/NEWS"
}
dpkg-deb -R horvit_1.0.1_amd64.deb "$work/older-deb"
make_older "$work/older-deb"
sed -i "s/^Version: .*/Version: $older/" "$work/older-deb/DEBIAN/control"
(cd "$work/older-deb" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$work/older-deb/DEBIAN/md5sums"
dpkg-deb --root-owner-group -b "$work/older-deb" "$work/horvit_${older}_amd64.deb" >/dev/null
cp -a "$work/rpm-x86_64" "$work/older-rpm"
make_older "$work/older-rpm"
# Its script would require /bin/sh, which the empty root has not.
printf '%s\n' "Name: horvit" "Version: $older" "Release: 1" "Summary: An older horvit" "License: MIT" \
	"AutoReqProv: no" "%description" "An older version of horvit." \
	"%install" "cp -a $work/older-rpm/. %{buildroot}/" \
	"%files" /usr/bin/horvit /usr/share/man/man1/horvit.1.gz /usr/share/licenses/horvit /usr/share/doc/horvit \
	>"$work/older.rpmbuild"
HOME=$work rpmbuild --quiet -bb --target x86_64 --define "_topdir $work/older-rpmbuild" \
	--define "_rpmdir $work" --define "_rpmfilename horvit-$older-1.x86_64.rpm" \
	--define "__spec_install_post %{nil}" --define "_build_id_links none" "$work/older.rpmbuild" >/dev/null

deb_root=$work/deb-root
rpm_root=$work/rpm-root
mkdir -p "$deb_root/var/lib/dpkg/info" "$deb_root/var/lib/dpkg/updates"
: >"$deb_root/var/lib/dpkg/status"
in_root() { # MANAGER ARGS...: rpm or dpkg in its own root, its errors kept
	case $1 in
	rpm) shift && rpm --root "$rpm_root" --dbpath /var/lib/rpm "$@" ;;
	# The log too, which would go to this machine's.
	dpkg) shift && dpkg --root="$deb_root" --log=/dev/null "$@" ;;
	esac 2>"$work/stderr"
}
in_root rpm --initdb || fail "rpm --initdb: $(cat "$work/stderr")"
installed() { # MANAGER: each package it has installed, with its version
	case $1 in
	rpm) in_root rpm -qa --qf '%{NAME} %{VERSION} installed\n' ;;
	dpkg) dpkg-query --root="$deb_root" -W -f '${Package} ${Version} ${db:Status-Status}\n' 2>"$work/stderr" ;;
	esac
}
install_alone() { # MANAGER PACKAGE VERSION: installs it, over what is there, and finds it alone
	in_root "$1" "$install" "$2" >/dev/null || fail "$1 $install $2: $(cat "$work/stderr")"
	[ "$(installed "$1")" = "horvit $3 installed" ] || fail "after $1 $install $2 it lists: $(installed "$1")"
}
# Each file but those of the package databases, with its digest.
files_with_digests() {
	(cd "$1" && find . ! -type d ! -path './var/lib/rpm/*' ! -path './var/lib/dpkg/*' -exec sha256sum {} + |
		LC_ALL=C sort -k 2)
}
for manager in dpkg rpm; do
	case $manager in
	dpkg)
		root=$deb_root package=horvit_1.0.1_amd64.deb payload=$work/amd64 install=-i verify=--verify remove=-r
		older_package=$work/horvit_${older}_amd64.deb
		;;
	rpm)
		root=$rpm_root package=horvit-1.0.1-1.x86_64.rpm payload=$work/rpm-x86_64 install=-U verify=-V remove=-e
		older_package=$work/horvit-$older-1.x86_64.rpm
		;;
	esac
	files_with_digests "$payload" >"$work/$manager-payload"
	for over in "" "$older"; do
		[ -z "$over" ] || install_alone "$manager" "$older_package" "$older"
		install_alone "$manager" "$package" 1.0.1
		verified=$(in_root "$manager" "$verify" horvit) ||
			fail "$manager $verify${over:+ after the upgrade}: $verified $(cat "$work/stderr")"
		[ -z "$verified" ] || fail "$manager $verify${over:+ after the upgrade}: $verified"
		# Exactly the files the package holds: none of the older one's
		# left, each of its own in place.
		files_with_digests "$root" | diff "$work/$manager-payload" - >&2 ||
			fail "$package${over:+ over $over}: the root's files differ from the package's as above"
		"$root/usr/bin/horvit" | grep -Eqx '[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\.[0-9]{3}' ||
			fail "the program $package installed${over:+ over $over} does not print the time"
		in_root "$manager" "$remove" horvit >/dev/null || fail "$manager $remove: $(cat "$work/stderr")"
		left=$(find "$root" -name '*horvit*' -o ! -type d ! -path "$root/var/lib/$manager/*")
		[ -z "$left" ] && [ -z "$(installed "$manager")" ] ||
			fail "$manager $remove${over:+ after the upgrade} left: $left $(installed "$manager")"
	done
done

# A table of an installer, its rows sorted, without the three lines of its
# header and the CRs msiinfo ends its lines with.
msi_table() { msiinfo export "$1" "$2" | tr -d '\r' | tail -n +4 | LC_ALL=C sort; }
for windows in win32 win64; do
	[ "$(listing "horvit-1.0.1-$windows.zip")" = "LICENSE README.md bin/horvit.exe " ] ||
		fail "the $windows ZIP holds: $(listing "horvit-1.0.1-$windows.zip")"
	unzip -q "horvit-1.0.1-$windows.zip" -d "$work/zips"
	holds_its_sources zip "$windows" "horvit-1.0.1-$windows.zip" "$work/zips/horvit-1.0.1-$windows"
	msi=horvit-1.0.1-$windows.msi
	case $windows in
	win32) upgrade_code=9CEA187F-5E7A-4A5F-A099-432245C064ED program_files=ProgramFilesFolder ;;
	win64) upgrade_code=71BE3057-4879-4A6D-9E87-ABEAD3478811 program_files=ProgramFiles64Folder ;;
	esac
	# The version block's product, maker and version; the upgrade code that
	# every version of this build keeps, so that a later one replaces it.
	msi_table "$msi" Property | grep -Ev '^(ProductCode|SecureCustomProperties)	' >"$work/properties"
	printf '%s\t%s\n' ALLUSERS 1 Manufacturer "The horvit authors" ProductLanguage 1033 ProductName horvit.exe \
		ProductVersion 1.0.1 UpgradeCode "{$upgrade_code}" | cmp -s - "$work/properties" ||
		fail "$msi: properties $(cat "$work/properties")"
	# Any version of this build before this one (attribute 1) is removed;
	# one after it (2: only found) stops the install, which says why.
	msi_table "$msi" Upgrade >"$work/upgrades"
	printf '{%s}\t%s\t%s\t\t%s\t\t%s\n' "$upgrade_code" "" 1.0.1 1 WIX_UPGRADE_DETECTED \
		"$upgrade_code" 1.0.1 "" 2 WIX_DOWNGRADE_DETECTED | cmp -s - "$work/upgrades" ||
		fail "$msi: upgrades $(cat "$work/upgrades")"
	[ "$(msi_table "$msi" LaunchCondition)" = "$(printf 'NOT WIX_DOWNGRADE_DETECTED\tA later version of [ProductName] is already installed.')" ] ||
		fail "$msi: launch conditions $(msi_table "$msi" LaunchCondition)"
	[ "$(msi_table "$msi" Directory | cut -f 1,2 | tr '\t\n' ': ')" = "INSTALLDIR:$program_files $program_files:TARGETDIR TARGETDIR: " ] ||
		fail "$msi installs into: $(msi_table "$msi" Directory)"
	[ "$(msi_table "$msi" Environment)" = "$(printf 'PATH\t=-*PATH\t[~];[INSTALLDIR]\tProgram')" ] ||
		fail "$msi: PATH entry $(msi_table "$msi" Environment)"
	mkdir "$work/$windows"
	# msiextract names the folder that holds Program Files only for 32-bit ones.
	msiextract -C "$work/$windows" "$msi" >/dev/null
	[ "$(cd "$work/$windows" && find . -type f | sed 's|^.*/horvit/|horvit/|' | LC_ALL=C sort | tr '\n' ' ')" = \
		"horvit/LICENSE horvit/README.md horvit/horvit.exe " ] || fail "$msi holds: $(cd "$work/$windows" && find . -type f)"
	holds_its_sources msi "$windows" "$msi" "$(dirname "$(find "$work/$windows" -name horvit.exe)")"
	# Two different packages never share a package code.
	msiinfo suminfo "$msi" | sed -n 's/^Revision number (UUID): //p' >>"$work/package-codes"
done
[ "$(sort -u "$work/package-codes" | wc -l)" -eq 2 ] || fail "the installers share a package code: $(cat "$work/package-codes")"
echo "install and packages: as expected"
