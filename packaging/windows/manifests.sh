#!/bin/sh
# Makes the Windows package managers' manifests of the release in
# RELEASE_DIR, which is published at REPOSITORY_URL:
# - winget's, for its community repository: a version, a default-locale
#   (en-US) and an installer manifest, in its folder layout,
#   RELEASE_DIR/manifests/<first letter>/<Publisher>/<Name>/VERSION/,
#   naming the two MSIs; their codes, maker and product name are read from
#   the MSIs themselves, after they are signed;
# - Scoop's RELEASE_DIR/horvit.json, naming the two ZIPs, whose checkver
#   and autoupdate make the next version's from the next release.
# With no https:// REPOSITORY_URL there is nothing to name: it says so in a
# line, and makes none.
#   WINGET_IDENTIFIER  the package's identifier in winget, horvit.horvit by
#                      default
#   HOMEPAGE_URL       the project's home page, REPOSITORY_URL/ by default
# The release date is the commit's (SOURCE_DATE_EPOCH), in UTC.
# usage: manifests.sh RELEASE_DIR VERSION SUMMARY
set -eu
here=$(cd "$(dirname "$0")" && pwd)
release=$(cd "$1" && pwd)
version=$2
summary=$3
: "${SOURCE_DATE_EPOCH:?must be set, to the last commit time as make package sets it}"
export TZ=UTC LC_ALL=C
fail() {
	echo "manifests.sh: $*" >&2
	exit 1
}
case ${REPOSITORY_URL:-} in
https://?*) ;;
*)
	echo "no https:// REPOSITORY_URL: no winget or Scoop manifests (manifests/, horvit.json)"
	exit 0
	;;
esac
url=${REPOSITORY_URL%/}
homepage=${HOMEPAGE_URL:-$url/}
identifier=${WINGET_IDENTIFIER:-horvit.horvit}
# The identifier names the manifests' folders and files: winget's own rule,
# two to eight parts of up to 32 characters, none of them a path's.
segment='[^.[:space:][:cntrl:]\\/:*?"<>|]{1,32}'
case $identifier in
*[[:space:][:cntrl:]]*) fail "WINGET_IDENTIFIER holds a blank or a control character" ;;
esac
echo "$identifier" | grep -Eqx "$segment(\\.$segment){1,7}" && [ ${#identifier} -le 128 ] ||
	fail "WINGET_IDENTIFIER $identifier is not two to eight parts, each of 1 to 32 characters, joined by dots"
# The addresses go into the manifests as they are.
case $url$homepage in
*[[:space:][:cntrl:]]*) fail "REPOSITORY_URL or HOMEPAGE_URL holds a blank or a control character" ;;
esac
case $homepage in
[Hh][Tt][Tt][Pp]://?* | [Hh][Tt][Tt][Pp][Ss]://?*) ;;
*) fail "HOMEPAGE_URL is not an http:// or https:// address: $homepage" ;;
esac
licence=$(sed -n 's/^License:[[:space:]]*//p' "$here/../rpm/horvit.rpmbuild.in")
release_date=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)
# Each value taken into a variable first: a substitution inside another
# command would hide its failure, and an empty hash or code would pass.
sha256() { # FILE: its SHA-256
	sum=$(sha256sum "$release/$1") || fail "cannot hash $1"
	echo "${sum%% *}"
}
upper() { echo "$1" | tr a-f A-F; }
property() { # MSI NAME: a value of the MSI's Property table
	table=$(msiinfo export "$release/$1" Property) || fail "msiinfo cannot read $1"
	value=$(printf '%s\n' "$table" | awk -F '\t' -v name="$2" '$1 == name { sub(/\r$/, "", $2); print $2 }')
	[ -n "$value" ] || fail "$1 has no $2 in its Property table"
	echo "$value"
}
# A YAML string in single quotes: a GUID in braces is otherwise a mapping.
quoted() { printf "'%s'" "$(printf '%s' "$1" | sed "s/'/''/g")"; }

# winget: the two MSIs, the maker and product name the first one's.
folder=manifests/$(echo "$identifier" | cut -c1 | tr '[:upper:]' '[:lower:]')/$(echo "$identifier" | tr . /)/$version
mkdir -p "$release/$folder"
schema=https://aka.ms/winget-manifest
manifest_version=1.12.0
first_msi=horvit-$version-win32.msi
publisher=$(property "$first_msi" Manufacturer)
product_name=$(property "$first_msi" ProductName)
[ -n "$publisher" ] && [ -n "$product_name" ] || fail "$first_msi has no Manufacturer or ProductName"
header() { # MANIFEST_TYPE
	echo "# yaml-language-server: \$schema=$schema.$1.$manifest_version.schema.json"
	echo
	echo "PackageIdentifier: $(quoted "$identifier")"
	echo "PackageVersion: $version"
}
footer() { # MANIFEST_TYPE
	echo "ManifestType: $1"
	echo "ManifestVersion: $manifest_version"
}
{
	header version
	echo "DefaultLocale: en-US"
	footer version
} >"$release/$folder/$identifier.yaml"
{
	header defaultLocale
	echo "PackageLocale: en-US"
	echo "Publisher: $(quoted "$publisher")"
	echo "PackageName: horvit"
	echo "PackageUrl: $(quoted "$homepage")"
	echo "License: $(quoted "$licence")"
	echo "ShortDescription: $(quoted "$summary")"
	echo "Moniker: horvit"
	footer defaultLocale
} >"$release/$folder/$identifier.locale.en-US.yaml"
{
	header installer
	echo "InstallerType: msi"
	echo "Scope: machine"
	echo "ReleaseDate: $release_date"
	echo "Installers:"
	for arch in x86:win32 x64:win64; do
		msi=horvit-$version-${arch#*:}.msi
		this_name=$(property "$msi" ProductName)
		this_maker=$(property "$msi" Manufacturer)
		[ "$this_name" = "$product_name" ] && [ "$this_maker" = "$publisher" ] ||
			fail "the two MSIs differ in product name or maker"
		msi_sha256=$(sha256 "$msi")
		product_code=$(property "$msi" ProductCode)
		upgrade_code=$(property "$msi" UpgradeCode)
		echo "- Architecture: ${arch%:*}"
		echo "  InstallerUrl: $(quoted "$url/$msi")"
		echo "  InstallerSha256: $(upper "$msi_sha256")"
		echo "  ProductCode: $(quoted "$product_code")"
		echo "  AppsAndFeaturesEntries:"
		echo "  - DisplayName: $(quoted "$product_name")"
		echo "    UpgradeCode: $(quoted "$upgrade_code")"
	done
	footer installer
} >"$release/$folder/$identifier.installer.yaml"

# Scoop: the two ZIPs. checkver finds the newest version in SHA256SUMS,
# autoupdate names that version's ZIPs, and Scoop reads their hashes from
# SHA256SUMS beside them ($baseurl), by their names ($basename).
json() { printf '"%s"' "$(printf '%s' "$1" | sed 's/[\\"]/\\&/g')"; }
scoop_architecture() { # SCOOP_ARCH WINDOWS_BUILD VERSION [HASH]
	zip=horvit-$3-$2.zip
	printf '        "%s": {\n' "$1"
	printf '            "url": %s,\n' "$(json "$url/$zip")"
	[ $# -lt 4 ] || printf '            "hash": "%s",\n' "$4"
	printf '            "extract_dir": "%s"\n' "horvit-$3-$2"
	printf '        }'
}
win64_zip_sha256=$(sha256 "horvit-$version-win64.zip")
win32_zip_sha256=$(sha256 "horvit-$version-win32.zip")
cat >"$release/horvit.json" <<-SCOOP
{
    "\$schema": "https://raw.githubusercontent.com/ScoopInstaller/Scoop/master/schema.json",
    "version": "$version",
    "description": $(json "$summary"),
    "homepage": $(json "$homepage"),
    "license": $(json "$licence"),
    "architecture": {
$(scoop_architecture 64bit win64 "$version" "$win64_zip_sha256"),
$(scoop_architecture 32bit win32 "$version" "$win32_zip_sha256")
    },
    "bin": "bin\\\\horvit.exe",
    "checkver": {
        "url": $(json "$url/SHA256SUMS"),
        "regex": "horvit-(?<version>\\\\d+\\\\.\\\\d+\\\\.\\\\d+)-win64\\\\.zip"
    },
    "autoupdate": {
        "architecture": {
$(scoop_architecture 64bit win64 '$version' | sed 's/^/    /'),
$(scoop_architecture 32bit win32 '$version' | sed 's/^/    /')
        },
        "hash": {
            "url": "\$baseurl/SHA256SUMS"
        }
    }
}
SCOOP
find "$release/manifests" "$release/horvit.json" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
