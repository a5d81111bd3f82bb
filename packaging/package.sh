#!/bin/sh
# Packs the builds under BUILD_DIR into OUT_DIR: a Debian package and a
# tarball of each Linux build (linux-builds), a ZIP and an installer (MSI,
# windows/msi.sh) of each Windows build, and SHA256SUMS.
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
	Description: print the local time of day to the millisecond
	 horvit reads the clock once and prints the current local time of day as
	 one line, HH:MM:SS.mmm, and exits. It takes no options and reads no input;
	 it exits with status 1 when the line cannot be written.
	CONTROL
	chmod 0644 "$root/DEBIAN/md5sums" "$root/DEBIAN/control"
	find "$root" -type d -exec chmod 0755 {} +
	stamp "$root"
	dpkg-deb --root-owner-group -Zxz -z9 --build "$root" "$out/horvit_${version}_$2.deb" >/dev/null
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
grep -v '^#' "$here/linux-builds" | while read -r preset arch target; do
	debian_package "$preset" "$arch"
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
(cd "$out" && sha256sum horvit_*.deb horvit-*.tar.gz horvit-*.zip horvit-*.msi >SHA256SUMS)
ls "$out"
