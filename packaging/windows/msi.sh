#!/bin/sh
# Makes the Windows installer of one Windows build: horvit.exe, README.md and
# LICENSE in Program Files\horvit for every user, and that folder at the end
# of the system PATH while it is installed. The product's name, maker and
# version are the version block's (resources/horvit.rc.in, CMakeLists.txt).
# One build always gives the same bytes: every time in the package is
# SOURCE_DATE_EPOCH, and the package code is derived from what it holds.
# usage: msi.sh win32|win64 HORVIT_EXE OUT.msi [PACKAGE_VERSION]
#   PACKAGE_VERSION  the version the package gives itself, the program's by
#                    default: the suite makes a later package of the same
#                    build with it, to upgrade to
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$(dirname "$here")")
windows=$1
program=$2
out=$3
: "${SOURCE_DATE_EPOCH:?must be set, to the last commit time as make package sets it}"
export TZ=UTC LC_ALL=C

version=$(sed -n 's/^project(horvit VERSION \([0-9]*\.[0-9]*\.[0-9]*\).*/\1/p' "$source_dir/CMakeLists.txt")
block_value() { sed -n "s/^ *VALUE \"$1\", \"\(.*\)\"\$/\1/p" "$source_dir/resources/horvit.rc.in"; }
product_name=$(block_value ProductName)
manufacturer=$(block_value CompanyName)
[ -n "$version" ] && [ -n "$product_name" ] && [ -n "$manufacturer" ] ||
	{ echo "msi.sh: no version, product name or maker in the version block" >&2; exit 1; }
# The program's file keeps its own version whatever the package says.
package_version=${4:-$version}

# A GUID from the hash of what it names, upper case as Windows Installer
# wants it, marked as a hash-based GUID (version 8, RFC 9562).
guid_of() {
	sha256sum | awk '{ h = toupper($1)
		printf "%s-%s-8%s-%s%s-%s\n", substr(h, 1, 8), substr(h, 9, 4), substr(h, 14, 3),
			substr("89AB", index("0123456789ABCDEF", substr(h, 17, 1)) % 4 + 1, 1), substr(h, 18, 3),
			substr(h, 21, 12) }'
}
# The upgrade code never changes, so that each later version of a build
# replaces the one installed; the product code changes with the version.
case $windows in
win32)
	upgrade_code=9CEA187F-5E7A-4A5F-A099-432245C064ED
	arch=x86 program_files=ProgramFilesFolder win64=no
	;;
win64)
	upgrade_code=71BE3057-4879-4A6D-9E87-ABEAD3478811
	arch=x64 program_files=ProgramFiles64Folder win64=yes
	;;
*)
	echo "usage: msi.sh win32|win64 HORVIT_EXE OUT.msi [PACKAGE_VERSION]" >&2
	exit 2
	;;
esac
product_code=$(echo "horvit $windows $package_version product" | guid_of)
component_code=$(echo "horvit $windows program component" | guid_of)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# wixl takes its sources relative to the folder it runs in; the cabinet
# keeps each file's time.
cp "$program" "$work/horvit.exe"
cp "$source_dir/README.md" "$source_dir/LICENSE" "$here/horvit.wxs" "$work/"
touch -d "@$SOURCE_DATE_EPOCH" "$work/horvit.exe" "$work/README.md" "$work/LICENSE"
# wixl and msibuild stamp the summary information with the time they run:
# they run with the clock stopped at SOURCE_DATE_EPOCH, out of any faketime
# the caller runs in (the reproducible build's second build does).
at_source_date() { env -u LD_PRELOAD -u FAKETIME -u FAKETIME_SHARED faketime -f "$(date -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')" "$@"; }

# wixl has no Environment element: the PATH entry is added to the table
# and the actions that write and remove it are put in the sequence, where
# Windows Installer's own order puts them. `=-*`: set at install, removed
# at uninstall, in the system's environment; `[~];` appends it to the PATH.
printf '%s\n' "Environment	Name	Value	Component_" "s72	l255	L255	s72" "Environment	Environment" \
	"PATH	=-*PATH	[~];[INSTALLDIR]	Program" >"$work/Environment.idt"
(
	cd "$work"
	at_source_date wixl -a "$arch" -o package.msi \
		-D ProductCode="$product_code" -D UpgradeCode="$upgrade_code" -D ComponentCode="$component_code" \
		-D ProductName="$product_name" -D Manufacturer="$manufacturer" -D Version="$package_version" \
		-D Comments="Installs $product_name, which prints the local time of day to the millisecond." \
		-D ProgramFilesFolder="$program_files" -D Win64="$win64" \
		-D Program=horvit.exe -D Readme=README.md -D Licence=LICENSE horvit.wxs
	at_source_date msibuild package.msi -i Environment.idt \
		-q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveEnvironmentStrings', 3300)" \
		-q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('WriteEnvironmentStrings', 5200)" \
		-q "UPDATE File SET Version = '$version.0' WHERE File = 'horvit.exe'"
	# wixl draws a random package code. Two packages that differ must not
	# share one: it is the hash of the package made with a code of zeros.
	# msibuild sets the code with the subject, author and template beside it:
	# wixl's own are given back.
	summary() { msiinfo suminfo package.msi | sed -n "s/^$1: //p"; }
	set_package_code() {
		at_source_date msibuild package.msi -s "$(summary Subject)" "$(summary Author)" "$(summary Template)" "{$1}"
	}
	set_package_code 00000000-0000-0000-0000-000000000000
	set_package_code "$(guid_of <package.msi)"
)
mv "$work/package.msi" "$out"
