#!/bin/sh
# Builds and packs everything twice, from copies of the source in two
# different folders, the second three days later by its clock and on a
# machine of another name (rpmbuild records one), and compares the
# executables and the packages byte for byte.
# usage: reproducible.sh SOURCE_DIR
set -eu
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The last commit's time, as `make package` in a clone takes it.
SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct)
export SOURCE_DATE_EPOCH

build() { # FOLDER [COMMAND PREFIX...]: the tracked files, built and packed there
	copy=$work/$1
	shift
	mkdir -p "$copy"
	(cd "$source_dir" && git ls-files -z | xargs -0 cp --parents -t "$copy")
	"$@" make -C "$copy" --no-print-directory package >"$copy.log" 2>&1 || {
		cat "$copy.log" >&2
		exit 1
	}
}
build first
build second-copy-somewhere-else unshare --uts sh -c 'hostname another-builder && exec "$@"' sh faketime -f +3d

status=0
linux_programs=$(grep -v '^#' "$source_dir/packaging/linux-builds" | awk '{ print $1 "/horvit" }')
for file in $linux_programs win32/horvit.exe win64/horvit.exe $(cd "$work/first/build" && ls packages/*); do
	if cmp "$work/first/build/$file" "$work/second-copy-somewhere-else/build/$file"; then
		echo "build/$file: identical"
	else
		status=1
	fi
done
exit $status
