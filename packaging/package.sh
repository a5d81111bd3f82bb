#!/bin/sh
# Packs the builds under BUILD_DIR into OUT_DIR: a Debian package, a
# tarball and, for the processors RPM distributions ship, an RPM of each
# Linux build (linux-builds), a ZIP and an installer (MSI, windows/msi.sh)
# of each Windows build, and SHA256SUMS.
# Every time is SOURCE_DATE_EPOCH, every owner root and every list sorted,
# so one commit always gives the same bytes.
# usage: package.sh BUILD_DIR OUT_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
: "${SOURCE_DATE_EPOCH:?must be set, to the last commit time as make package sets it}"
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
umask 022
version=$(sed -n 's/^project(horvit VERSION \([0-9]*\.[0-9]*\.[0-9]*\).*/\1/p' "$source_dir/CMakeLists.txt")
maintainer="The horvit authors <maintainers@horvit.invalid>"
# The packages' one summary and description, Debian's and the RPMs' alike.
summary="print the local time of day to the millisecond"
description="horvit reads the clock once and prints the current local time of day as
one line, HH:MM:SS.mmm, and exits. It takes no options and reads no input;
it exits with status 1 when the line cannot be written."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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

rm -f "$out"/horvit[_-]* "$out/SHA256SUMS"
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
grep -v '^#' "$here/linux-builds" | while read -r preset arch target rpm_arch; do
	debian_package "$preset" "$arch"
	[ "$rpm_arch" = - ] || rpm_package "$preset" "$rpm_arch"
	folder=horvit-$version-linux-$target
	put 0755 "$build/$preset/horvit" "$work/$folder/bin/horvit"
	gzipped 0644 "$build/$preset/horvit.1" "$work/$folder/share/man/man1/horvit.1.gz"
	put 0644 "$source_dir/README.md" "$work/$folder/README.md"
	put 0644 "$source_dir/LICENSE" "$work/$folder/LICENSE"
	archive "$folder"
done
for windows in win32 win64; do
	folder=horvit-$version-$windows
	put 0755 "$build/$windows/horvit.exe" "$work/$folder/bin/horvit.exe"
	put 0644 "$source_dir/README.md" "$work/$folder/README.md"
	put 0644 "$source_dir/LICENSE" "$work/$folder/LICENSE"
	archive "$folder"
	sh "$here/windows/msi.sh" "$windows" "$build/$windows/horvit.exe" "$out/$folder.msi"
done
(cd "$out" && sha256sum horvit_*.deb horvit-*.rpm horvit-*.tar.gz horvit-*.zip horvit-*.msi >SHA256SUMS)
ls "$out"
