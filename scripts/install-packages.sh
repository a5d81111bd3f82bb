#!/bin/sh
# Installs the Debian packages named in $PACKAGES that are missing, without
# their recommends: as root with apt-get, adding the foreign architectures
# (name:arch) they need; otherwise it names the exact commands and stops.
set -eu
missing=$(for package in $PACKAGES; do
	status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
	[ "$status" = "install ok installed" ] || printf ' %s' "$package"
done)
[ -n "$missing" ] || exit 0

architectures=$(for package in $missing; do
	case $package in *:*) echo "${package#*:}" ;; esac
done | sort -u)
if [ "$(id -u)" -ne 0 ]; then
	echo "missing Debian packages; install them with:" >&2
	for arch in $architectures; do echo "  sudo dpkg --add-architecture $arch" >&2; done
	echo "  sudo apt-get update" >&2
	echo "  sudo apt-get install -y --no-install-recommends$missing" >&2
	exit 1
fi
export DEBIAN_FRONTEND=noninteractive
for arch in $architectures; do dpkg --add-architecture "$arch"; done
apt-get update
# shellcheck disable=SC2086 # a list of packages
apt-get install -y --no-install-recommends $missing </dev/null
