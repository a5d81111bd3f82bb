#!/bin/sh
# The release's files for Arch Linux and its ports, in RELEASE_DIR, from
# the builds under BUILD_DIR at VERSION, for the processors linux-builds
# gives a pacman architecture:
# - with SIGNING_KEY, a package of each (archlinux/PKGBUILD.in), made
#   by makepkg, and pacman/ARCH/, the signed repository that holds it:
#   horvit.db and horvit.files, real files, each signed apart (.sig), as
#   is each package; with REPOSITORY_URL too, horvit.pacman.conf, the
#   [horvit] section that names it;
# - with REPOSITORY_URL, aur/horvit-bin/, the AUR's PKGBUILD and .SRCINFO,
#   which install the program from the release's tarballs there; its url
#   is HOMEPAGE_URL.
# SUMMARY and MAINTAINER are the other packages'. Every time is
# SOURCE_DATE_EPOCH, so one commit gives the same bytes. makepkg refuses
# to run as root: as root, this runs it as nobody.
# With --index, makes FOLDER's repository again from the packages in it,
# each with its .sig if it has one, and signs it.
# usage: pacman.sh BUILD_DIR RELEASE_DIR VERSION SUMMARY MAINTAINER
#        pacman.sh --index FOLDER
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
: "${SOURCE_DATE_EPOCH:?must be set, to the last commit time as make package sets it}"
export TZ=UTC LC_ALL=C
umask 022
. "$here/openpgp.sh"
fail() {
	echo "pacman.sh: $*" >&2
	exit 1
}

# repo-add puts each package's .sig into the database, whence pacman 6
# reads it, and stamps the database with the clock: its entries are packed
# again at SOURCE_DATE_EPOCH, as real files (repo-add's horvit.db is a
# link to horvit.db.tar.gz), and signed.
if [ "$1" = --index ]; then
	: "${SIGNING_KEY:?must name the OpenPGP key that signs the repository}"
	repository=$(cd "$2" && pwd)
	work=$(mktemp -d)
	trap 'rm -rf "$work"' EXIT
	rm -f "$repository"/horvit.db* "$repository"/horvit.files*
	cp "$repository"/*.pkg.tar.zst* "$work/"
	repo-add --quiet --nocolor "$work/horvit.db.tar.gz" "$work"/*.pkg.tar.zst >"$work/repo-add.log" 2>&1 || {
		cat "$work/repo-add.log" >&2
		fail "repo-add could not index $repository"
	}
	for database in db files; do
		mkdir "$work/$database"
		tar -xzf "$work/horvit.$database.tar.gz" -C "$work/$database"
		chmod -R u=rwX,go=rX "$work/$database"
		(cd "$work/$database" && tar --sort=name --owner=0 --group=0 --numeric-owner --format=gnu \
			--mtime="@$SOURCE_DATE_EPOCH" -cf - -- *) | gzip -9n >"$repository/horvit.$database"
		openpgp --detach-sign --output "$repository/horvit.$database.sig" "$repository/horvit.$database"
	done
	find "$repository" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
	exit 0
fi
build=$(cd "$1" && pwd)
release=$(cd "$2" && pwd)
version=$3 summary=$4 maintainer=$5
# The addresses go into a PKGBUILD, which bash reads: none of bash's
# quoting or expanding characters in them; nor &, which awk's gsub, which
# fills the template, would take for what it replaced.
case ${REPOSITORY_URL:-}${HOMEPAGE_URL:-} in
*[\"\$\`\\\'\&[:space:][:cntrl:]]*) fail "REPOSITORY_URL or HOMEPAGE_URL holds a quote, \$, \`, \\, & or a blank" ;;
esac
url=${REPOSITORY_URL:-}
url=${url%/}
homepage=${HOMEPAGE_URL:-$url/}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The builder's folder, which makepkg sees as /mnt: its .BUILDINFO records
# the folder it starts in and the one it builds in, the same in every build.
builder=$work/builder
mkdir -p "$builder/home"
rm -rf "$release/pacman" "$release/aur" "$release/horvit.pacman.conf"

# The preset and tarball target of each pacman architecture.
builds=$(grep -v '^#' "$here/linux-builds" | awk '$5 != "-" { print $5, $1, $3 }')
architectures=$(echo "$builds" | awk '{ print $1 }' | tr '\n' ' ' | sed 's/ $//')
fill() { # TEMPLATE ARCHITECTURES: with each @FIELD@ given, SOURCES its own lines
	awk -v version="$version" -v summary="$summary" -v maintainer="$maintainer" \
		-v architectures="$2" -v homepage="$homepage" -v sources="${sources:-}" '
	{
		gsub(/@VERSION@/, version); gsub(/@SUMMARY@/, summary); gsub(/@MAINTAINER@/, maintainer)
		gsub(/@ARCHITECTURES@/, architectures); gsub(/@HOMEPAGE_URL@/, homepage)
	}
	$0 == "@SOURCES@" { $0 = sources }
	{ print }' "$1"
}

# makepkg ARGUMENTS..., in the builder's folder; as root (which makepkg
# refuses), as nobody, the folder seen as /mnt in a mount namespace of its
# own. No variable but these: the machine's makepkg.conf and pacman's
# database stay out (PACMAN=true: .BUILDINFO lists no package of this
# Debian machine). The environment is emptied before nobody takes over, so
# that a libfaketime whoever runs this preloaded (the reproducible build's
# later clock) never starts as nobody, who cannot open the shared memory
# that root's faketime made. What makepkg says goes to LOG, shown if it
# fails.
makepkg_as_builder() { # LOG ARGUMENTS...
	log=$1
	shift
	builder_user=
	[ "$(id -u)" -ne 0 ] || builder_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
	# shellcheck disable=SC2086 # the command that takes the builder's user, or none
	set -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/mnt/home LC_ALL=C TZ=UTC \
		SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" PACMAN=true $builder_user makepkg "$@"
	if [ "$(id -u)" -eq 0 ]; then
		set -- unshare --mount sh -c 'mount --bind "$0" /mnt && cd /mnt && exec "$@"' "$builder" "$@"
	else
		set -- sh -c 'cd "$0" && exec "$@"' "$builder/" "$@"
	fi
	"$@" 2>"$log" || {
		cat "$log" >&2
		fail "makepkg failed as the builder"
	}
}

if [ -n "${SIGNING_KEY:-}" ]; then
	[ "$(id -u)" -eq 0 ] || fail "makes the pacman packages as root, for makepkg's fixed folder (a mount) and its user"
	echo "$builds" | while read -r arch preset target; do
		# Each its own PKGBUILD, naming its architecture alone: makepkg
		# checks every field for each architecture named, slowly.
		fill "$here/archlinux/PKGBUILD.in" "$arch" >"$builder/PKGBUILD-$arch"
		mkdir -p "$builder/builds/$arch"
		cp "$build/$preset/horvit" "$source_dir/LICENSE" "$here/debian/copyright" "$builder/builds/$arch/"
		gzip -9nc "$build/$preset/horvit.1" >"$builder/builds/$arch/horvit.1.gz"
		# Debian's makepkg makes .pkg.tar.gz and strips unless told.
		cat >"$builder/makepkg-$arch.conf" <<-CONF
		CARCH=$arch
		BUILDENV=(!distcc !color !ccache !check !sign)
		OPTIONS=(!strip docs !libtool !staticlibs emptydirs zipman purge !debug !lto)
		INTEGRITY_CHECK=(sha256)
		PKGEXT=.pkg.tar.zst
		SRCEXT=.src.tar.gz
		COMPRESSZST=(zstd -c -z -q -19 -)
		BUILDDIR=/mnt/build/$arch
		PKGDEST=/mnt/packages
		SRCDEST=/mnt/sources
		PACKAGER='$maintainer'
		CONF
	done
	[ "$(id -u)" -ne 0 ] || chown -R 65534:65534 "$builder"
	# makepkg is slow to start, but each build is its own: all at once.
	builders=
	for arch in $architectures; do
		makepkg_as_builder "$work/makepkg-$arch.log" --config "/mnt/makepkg-$arch.conf" -p "PKGBUILD-$arch" \
			--nodeps --noconfirm >/dev/null &
		builders="$builders $!"
	done
	for builder_process in $builders; do
		wait "$builder_process" || exit 1
	done
	# Each package is signed before repo-add indexes it.
	for arch in $architectures; do
		package=horvit-$version-1-$arch.pkg.tar.zst
		repository=$release/pacman/$arch
		mkdir -p "$repository"
		cp "$builder/packages/$package" "$repository/"
		openpgp --detach-sign --output "$repository/$package.sig" "$repository/$package"
		sh "$here/pacman.sh" --index "$repository"
	done
	if [ -n "${REPOSITORY_URL:-}" ]; then
		cat >"$release/horvit.pacman.conf" <<-CONF
		[horvit]
		SigLevel = Required DatabaseRequired
		Server = $url/pacman/\$arch
		CONF
	fi
	find "$release/pacman" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
fi

if [ -n "${REPOSITORY_URL:-}" ]; then
	# Each source is the release file's own name, so that makepkg finds a
	# tarball already in SRCDEST and downloads nothing.
	sources=$(echo "$builds" | while read -r arch preset target; do
		tarball=horvit-$version-linux-$target.tar.gz
		sum=$(sha256sum "$release/$tarball") || fail "cannot hash $tarball"
		sum=${sum%% *}
		echo "source_$arch=(\"$url/horvit-\$pkgver-linux-$target.tar.gz\")"
		echo "sha256sums_$arch=('$sum')"
	done)
	aur=$release/aur/horvit-bin
	mkdir -p "$aur" "$builder/aur"
	fill "$here/archlinux/horvit-bin.PKGBUILD.in" "$architectures" >"$aur/PKGBUILD"
	cp "$aur/PKGBUILD" "$builder/aur/"
	builder=$builder/aur
	[ "$(id -u)" -ne 0 ] || chown -R 65534:65534 "$builder"
	makepkg_as_builder "$work/srcinfo.log" --printsrcinfo >"$aur/.SRCINFO"
	find "$release/aur" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
fi
