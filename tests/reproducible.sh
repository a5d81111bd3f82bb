#!/bin/sh
# Builds the given presets twice, from copies of the source in two different
# folders, the second copy three days later by its clock, and compares the
# executables byte for byte.
# usage: reproducible.sh SOURCE_DIR PRESET...
set -eu
source_dir=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build() {
	copy=$work/$1
	shift
	mkdir -p "$copy"
	cp -R "$source_dir/CMakeLists.txt" "$source_dir/CMakePresets.json" "$source_dir/README.md" \
		"$source_dir/src" "$source_dir/resources" "$source_dir/cmake" "$source_dir/doc" \
		"$source_dir/tests" "$copy"
	for preset in $presets; do
		"$@" cmake -S "$copy" --preset "$preset" >/dev/null
		"$@" cmake --build "$copy/build/$preset" --target horvit >/dev/null
	done
}

presets=$*
build first
build second-copy-somewhere-else faketime -f +3d

status=0
for preset in $presets; do
	case $preset in
	win*) exe=horvit.exe ;;
	*) exe=horvit ;;
	esac
	if cmp "$work/first/build/$preset/$exe" "$work/second-copy-somewhere-else/build/$preset/$exe"; then
		echo "build/$preset/$exe: identical"
	else
		status=1
	fi
done
exit $status
