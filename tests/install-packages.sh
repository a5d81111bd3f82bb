#!/bin/sh
# Installs the Debian packages named in $PACKAGES, and in $LEAN_PACKAGES
# without their recommends, that are missing: as root with apt-get, adding
# the foreign architectures (name:arch) they need; otherwise it names the
# exact commands and stops.
set -eu
LEAN_PACKAGES=${LEAN_PACKAGES:-}
missing() {
	for package in "$@"; do
		status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
		[ "$status" = "install ok installed" ] || printf ' %s' "$package"
	done
}
# shellcheck disable=SC2086 # lists of words
missing_full=$(missing $PACKAGES)
# shellcheck disable=SC2086
missing_lean=$(missing $LEAN_PACKAGES)
[ -n "$missing_full$missing_lean" ] || exit 0

architectures=$(for package in $missing_full $missing_lean; do
	case $package in *:*) echo "${package#*:}" ;; esac
done | sort -u)
if [ "$(id -u)" -ne 0 ]; then
	echo "missing Debian packages; install them with:" >&2
	for arch in $architectures; do echo "  sudo dpkg --add-architecture $arch" >&2; done
	echo "  sudo apt-get update" >&2
	[ -z "$missing_full" ] || echo "  sudo apt-get install -y$missing_full" >&2
	[ -z "$missing_lean" ] || echo "  sudo apt-get install -y --no-install-recommends$missing_lean" >&2
	exit 1
fi
export DEBIAN_FRONTEND=noninteractive
for arch in $architectures; do dpkg --add-architecture "$arch"; done
apt-get update
[ -z "$missing_full" ] || apt-get install -y$missing_full </dev/null
[ -z "$missing_lean" ] || apt-get install -y --no-install-recommends$missing_lean </dev/null
