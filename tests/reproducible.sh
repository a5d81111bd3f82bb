#!/bin/sh
# Packs the release twice and compares the executables and the release
# files byte for byte: first from the builds the suite tested, in BUILD_DIR,
# then from a build of a copy of the source in another folder, three days
# later by its clock and on a machine of another name (rpmbuild records
# one). Each time without keys, and signed with keys made for the run, its
# Authenticode key read from a PKCS#12 file the first time and used in a
# token the second, and no timestamp (AUTHENTICODE_TIMESTAMP_URL=none): a
# timestamp is never the same bytes twice.
# usage: reproducible.sh SOURCE_DIR BUILD_DIR
set -eu
source_dir=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
work=$(mktemp -d)
keys=$work/keys
trap 'sh "$source_dir/tests/throwaway_keys.sh" --remove "$keys"; rm -rf "$work"' EXIT
sh "$source_dir/tests/throwaway_keys.sh" "$keys"
# The last commit's time, as `make package` in a clone takes it.
SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct)
export SOURCE_DATE_EPOCH

# Runs PACK..., a command that packs the release into the folder named
# after it, for FOLDER/unsigned-packages without keys, then for
# FOLDER/packages signed, with AUTHENTICODE_KEY; its output goes to
# FOLDER.log.
release() { # FOLDER AUTHENTICODE_KEY PACK...
	folder=$1 authenticode_key=$2
	shift 2
	mkdir -p "$folder"
	{
		"$@" "$folder/unsigned-packages" &&
			(. "$keys/openpgp.env" && . "$keys/$authenticode_key.env" &&
				env REPOSITORY_URL=https://releases.horvit.invalid/horvit AUTHENTICODE_TIMESTAMP_URL=none \
					"$@" "$folder/packages")
	} >"$folder.log" 2>&1 || {
		cat "$folder.log" >&2
		exit 1
	}
}
release "$work/first" pkcs12 sh "$source_dir/packaging/package.sh" "$build"
# The tracked files, built and packed by `make package` in a folder of
# another name; its clock three days on, as a later machine's: the times
# files already have stay theirs (NO_FAKE_STAT), as createrepo_c records
# each package's. The later machine has another name, and a /dev/shm of
# its own, which libfaketime must leave as empty as it found it: what it
# leaves there is a process's that could not open the clock's shared memory.
copy=$work/copy-somewhere-else
mkdir -p "$copy"
(cd "$source_dir" && git ls-files -z | xargs -0 cp --parents -t "$copy")
cat >"$work/later-machine.sh" <<-'SCRIPT'
	set -eu
	mount -t tmpfs shm /dev/shm && hostname another-builder && "$@" || exit
	[ -z "$(ls -A /dev/shm)" ] || {
		echo "libfaketime left in /dev/shm: $(ls -A /dev/shm | tr '\n' ' ')" >&2
		exit 1
	}
	SCRIPT
release "$work/second" pkcs11 unshare --mount --uts sh "$work/later-machine.sh" \
	env NO_FAKE_STAT=1 faketime -f +3d \
	sh -c 'make -C "$1" --no-print-directory package && mv "$1/build/packages" "$2"' sh "$copy"

status=0
linux_programs=$(grep -v '^#' "$source_dir/packaging/linux-builds" | awk '{ print $1 "/horvit" }')
(cd "$work/first" && find unsigned-packages packages -type f | LC_ALL=C sort) >"$work/release-files"
release_files=$(cat "$work/release-files")
# The signed release is made for an https:// address, so its winget and
# Scoop manifests are among the files compared.
grep -qx packages/horvit.json "$work/release-files" &&
	grep -q '^packages/manifests/.*\.installer\.yaml$' "$work/release-files" || {
	echo "the signed release has no winget or Scoop manifests to compare" >&2
	exit 1
}
(cd "$work/second" && find unsigned-packages packages -type f | LC_ALL=C sort) | diff "$work/release-files" - >&2 || {
	echo "the two builds made different release files: the second's differ from the first's as above" >&2
	exit 1
}
for file in $linux_programs win32/horvit.exe win64/horvit.exe; do
	if cmp "$build/$file" "$copy/build/$file"; then
		echo "build/$file: identical"
	else
		status=1
	fi
done
for file in $release_files; do
	if cmp "$work/first/$file" "$work/second/$file"; then
		echo "$file: identical"
	else
		status=1
	fi
done
exit $status
