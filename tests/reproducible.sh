#!/bin/sh
# Builds and packs everything twice, from copies of the source in two
# different folders, the second three days later by its clock and on a
# machine of another name (rpmbuild records one), and compares the
# executables and the release files byte for byte: the release without
# keys, and signed with keys made for the run, its Authenticode key read
# from a PKCS#12 file the first time and used in a token the second, and
# no timestamp (AUTHENTICODE_TIMESTAMP_URL=none): a timestamp is never the
# same bytes twice.
# usage: reproducible.sh SOURCE_DIR
set -eu
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
keys=$work/keys
trap 'sh "$source_dir/tests/throwaway_keys.sh" --remove "$keys"; rm -rf "$work"' EXIT
sh "$source_dir/tests/throwaway_keys.sh" "$keys"
# The last commit's time, as `make package` in a clone takes it.
SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct)
export SOURCE_DATE_EPOCH

# The tracked files, built and packed there: unsigned into
# build/unsigned-packages, then signed into build/packages.
build() { # FOLDER AUTHENTICODE_KEY [COMMAND PREFIX...]
	copy=$work/$1 authenticode_key=$2
	shift 2
	mkdir -p "$copy"
	(cd "$source_dir" && git ls-files -z | xargs -0 cp --parents -t "$copy")
	{
		"$@" make -C "$copy" --no-print-directory package &&
			mv "$copy/build/packages" "$copy/build/unsigned-packages" &&
			(. "$keys/openpgp.env" && . "$keys/$authenticode_key.env" &&
				REPOSITORY_URL=https://releases.horvit.invalid/horvit AUTHENTICODE_TIMESTAMP_URL=none \
					"$@" make -C "$copy" --no-print-directory package)
	} >"$copy.log" 2>&1 || {
		cat "$copy.log" >&2
		exit 1
	}
}
build first pkcs12
# Its clock three days on, as a later machine's: the times files already
# have stay theirs (NO_FAKE_STAT), as createrepo_c records each package's.
build second-copy-somewhere-else pkcs11 unshare --uts sh -c 'hostname another-builder && exec "$@"' sh \
	env NO_FAKE_STAT=1 faketime -f +3d

status=0
linux_programs=$(grep -v '^#' "$source_dir/packaging/linux-builds" | awk '{ print $1 "/horvit" }')
(cd "$work/first/build" && find unsigned-packages packages -type f | LC_ALL=C sort) >"$work/first/build/release-files"
release_files=$(cat "$work/first/build/release-files")
# The signed release is made for an https:// address, so its winget and
# Scoop manifests are among the files compared.
grep -qx packages/horvit.json "$work/first/build/release-files" &&
	grep -q '^packages/manifests/.*\.installer\.yaml$' "$work/first/build/release-files" || {
	echo "the signed release has no winget or Scoop manifests to compare" >&2
	exit 1
}
(cd "$work/second-copy-somewhere-else/build" && find unsigned-packages packages -type f | LC_ALL=C sort) |
	diff "$work/first/build/release-files" - >&2 || {
	echo "the two builds made different release files: the second's differ from the first's as above" >&2
	exit 1
}
for file in $linux_programs win32/horvit.exe win64/horvit.exe $release_files; do
	if cmp "$work/first/build/$file" "$work/second-copy-somewhere-else/build/$file"; then
		echo "build/$file: identical"
	else
		status=1
	fi
done
exit $status
