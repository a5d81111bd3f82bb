#!/bin/sh
# The apt and RPM repositories as a user adds them, with the release's own
# apt source and .repo file and keys made for the run: apt, dnf and zypper,
# each in an empty root with its own state and sources, read the published
# repositories through a file: address. Each installs horvit, upgrades it
# from a repository of the next version, and refuses a repository signed by
# another key; apt an index that does not match Release; dnf and zypper an
# unsigned package and one signed by another key. Every refusal must give
# its reason. Then pacman and the AUR's PKGBUILD (pacman.sh), from the same
# releases.
# usage: repositories.sh SOURCE_DIR BUILD_DIR VERSION NEXT_VERSION
set -eu
# gpg, which dnf and zypper run in homes of their own, some removed before
# the end, leaves a socket folder under /run/user/UID for each: the test
# runs in a mount namespace with a /run/user of its own, gone with it.
if [ -z "${REPOSITORIES_OWN_RUN_USER:-}" ] && [ -d /run/user ]; then
	exec env REPOSITORIES_OWN_RUN_USER=1 unshare --mount sh -c \
		'mount -t tmpfs -o mode=0755 tmpfs /run/user && mkdir -m 0700 "/run/user/$(id -u)" && exec sh "$0" "$@"' \
		"$0" "$@"
fi
source_dir=$1
build=$2
version=$3
next_version=$4
work=$(mktemp -d)
keys=$source_dir/tests/throwaway_keys.sh
# dnf checks signatures with gpg in homes of its own, under its root, whose
# agents stay up: each is ended with the root.
end_agents_under() { # FOLDER
	find "$1" -name pubring.kbx | while read -r keyring; do
		gpgconf --homedir "$(dirname "$keyring")" --kill gpg-agent
	done
}
clean_up() {
	sh "$keys" --remove "$work/keys"
	sh "$keys" --remove "$work/other-keys"
	end_agents_under "$work"
	rm -rf "$work"
}
trap clean_up EXIT
# apt reads the repository and the key as its own unprivileged user.
chmod 0755 "$work"
fail() {
	echo "FAIL: $*" >&2
	exit 1
}
SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct)
export SOURCE_DATE_EPOCH
published=$work/published
url=file://$published

sh "$keys" "$work/keys"
sh "$keys" "$work/other-keys" "another key"
other_key=$(. "$work/other-keys/openpgp.env" && echo "$SIGNING_KEY")
# This release, and the next, which is made without an address.
(. "$work/keys/openpgp.env" && REPOSITORY_URL=$url sh "$source_dir/packaging/package.sh" "$build" "$work/this") \
	>"$work/this.log" 2>&1 || fail "package.sh: $(cat "$work/this.log")"
(. "$work/keys/openpgp.env" && unset REPOSITORY_URL && sh "$source_dir/packaging/package.sh" "$build" "$work/next" \
	"$next_version") >"$work/next.log" 2>&1 || fail "package.sh $next_version: $(cat "$work/next.log")"
grep -qx 'no REPOSITORY_URL: .*' "$work/next.log" || fail "package.sh without REPOSITORY_URL says nothing of it"
[ ! -e "$work/next/horvit.sources" ] && [ ! -e "$work/next/horvit.repo" ] ||
	fail "package.sh without REPOSITORY_URL made an apt source or a .repo file"

publish() { # RELEASE: its repositories at the address, beside the key
	rm -rf "$published"
	mkdir "$published"
	cp -R "$1/apt" "$1/rpm" "$work/this/horvit-signing-key.asc" "$published/"
}
# A copy of this release whose repositories are made again, after COMMAND
# changed its packages, signed with the key of KEYS.
variant() { # NAME KEYS [COMMAND...]
	name=$1 with=$2
	shift 2
	mkdir "$work/$name"
	cp "$work/this"/horvit_*.deb "$work/this"/horvit-*.rpm "$work/$name/"
	[ $# -eq 0 ] || "$@" "$work/$name"/horvit-*.x86_64.rpm
	(. "$with/openpgp.env" && sh "$source_dir/packaging/repositories.sh" "$work/$name") >/dev/null
}
unsigned() { rpmsign --delsign "$1" >/dev/null; }
signed_by_other_key() {
	unsigned "$1"
	(. "$work/other-keys/openpgp.env" && rpmsign --addsign --define "__gpg $(command -v gpg)" \
		--define "_gpg_name $SIGNING_KEY" "$1") >/dev/null 2>&1
}
variant unsigned-package "$work/keys" unsigned
variant package-signed-by-other-key "$work/keys" signed_by_other_key
variant repository-signed-by-other-key "$work/other-keys"

prints_the_time() { "$1" | grep -Eqx '[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\.[0-9]{3}'; }
# COMMAND... must fail, and say REASON (an extended regular expression).
refuses() { # WHAT REASON COMMAND...
	what=$1 reason=$2
	shift 2
	if "$@" >"$work/refusal" 2>&1; then
		fail "$what was not refused: $(cat "$work/refusal")"
	fi
	grep -Eq "$reason" "$work/refusal" || fail "$what was refused, but not for its reason ($reason): $(cat "$work/refusal")"
	echo "$what: refused: $(grep -Em1 "$reason" "$work/refusal")"
}

# Each manager has a root of its own, made anew for each step: "$root".
#
# apt, isolated by APT_CONFIG: its folders, the machine's apt.conf.d (and
# its hooks) and keyrings all inside the root; dpkg installs there too. The
# release's apt source names the key where a user puts it, under
# /etc/apt/keyrings: here, inside the root.
cat >"$work/apt.conf" <<EOF
Dir "$work/apt-root/";
Dir::Bin::dpkg "/usr/bin/dpkg";
DPkg::Options { "--root=$work/apt-root"; "--log=/dev/null"; };
APT::Architecture "amd64";
APT::Architectures { "amd64"; };
EOF
# dnf, with the release's .repo file, which names the key by its address,
# and gpgcheck on. zypper, with the same file and the key imported into the
# root's rpm database beforehand: told to take keys on its own, it would
# import whatever key a repository offers.
new_root() {
	[ ! -d "$root" ] || end_agents_under "$root"
	rm -rf "$root"
	case $manager in
	apt)
		for folder in etc/apt/apt.conf.d etc/apt/preferences.d etc/apt/sources.list.d etc/apt/keyrings \
			var/lib/apt/lists/partial var/cache/apt/archives/partial var/log/apt var/lib/dpkg/info \
			var/lib/dpkg/updates; do
			mkdir -p "$root/$folder"
		done
		: >"$root/var/lib/dpkg/status"
		cp "$work/this/horvit-signing-key.asc" "$root/etc/apt/keyrings/"
		sed "s|^Signed-By: /etc/apt/keyrings/|Signed-By: $root/etc/apt/keyrings/|" "$work/this/horvit.sources" \
			>"$root/etc/apt/sources.list.d/horvit.sources"
		;;
	dnf)
		mkdir -p "$root/etc/yum.repos.d"
		cp "$work/this/horvit.repo" "$root/etc/yum.repos.d/"
		printf '[main]\ngpgcheck=1\nreposdir=%s\ncachedir=%s\ninstall_weak_deps=0\n' \
			"$root/etc/yum.repos.d" "$root/var/cache/dnf" >"$work/dnf.conf"
		;;
	zypper)
		mkdir -p "$root/etc/zypp/repos.d"
		cp "$work/this/horvit.repo" "$root/etc/zypp/repos.d/"
		rpm --root "$root" --initdb
		rpm --root "$root" --import "$work/this/horvit-signing-key.asc"
		;;
	esac
}
apt_in_root() { APT_CONFIG=$work/apt.conf apt-get -q -y "$@"; }
dnf_in_root() { dnf -y -c "$work/dnf.conf" --installroot="$root" --releasever=1 "$@"; }
zypper_in_root() { zypper --root "$root" --non-interactive "$@"; }
installs() {
	case $manager in
	apt) apt_in_root update && apt_in_root install horvit ;;
	dnf) dnf_in_root install horvit ;;
	zypper) zypper_in_root install horvit ;;
	esac
}
upgrades() {
	case $manager in
	apt) apt_in_root update && apt_in_root upgrade ;;
	dnf) dnf_in_root --refresh upgrade ;;
	zypper) zypper_in_root refresh && zypper_in_root update ;;
	esac
}
installed() {
	case $manager in
	apt) dpkg-query --root="$root" -W -f '${Package} ${Version}\n' ;;
	*) rpm --root "$root" -q --qf '%{NAME} %{VERSION}\n' horvit ;;
	esac
}
# What each refuses, with the reason it must give: a published variant of
# the release, or (index-not-matching-release) this release with its apt
# index changed after Release was signed.
refusals() {
	case $manager in
	apt)
		echo "repository-signed-by-other-key|NO_PUBKEY $(echo "$other_key" | cut -c 25-)"
		echo "index-not-matching-release|Hash Sum mismatch|unexpected size"
		;;
	dnf)
		echo "unsigned-package|is not signed"
		echo "package-signed-by-other-key|Public key for horvit-.* is not installed"
		echo "repository-signed-by-other-key|repomd.xml GPG signature verification error"
		;;
	zypper)
		echo "unsigned-package|not signed"
		echo "package-signed-by-other-key|public key is not available"
		echo "repository-signed-by-other-key|[Ss]ignature verification failed for repomd.xml"
		;;
	esac
}
for manager in apt dnf zypper; do
	root=$work/$manager-root
	new_root
	publish "$work/this"
	installs >"$work/$manager.log" 2>&1 || fail "$manager: installing horvit: $(cat "$work/$manager.log")"
	[ "$(installed)" = "horvit $version" ] || fail "$manager installed: $(installed)"
	prints_the_time "$root/usr/bin/horvit" || fail "the program $manager installed does not print the time"
	publish "$work/next"
	upgrades >"$work/$manager.log" 2>&1 || fail "$manager: upgrading: $(cat "$work/$manager.log")"
	[ "$(installed)" = "horvit $next_version" ] || fail "$manager upgraded to: $(installed)"
	refusals >"$work/refusals"
	while IFS='|' read -r case reason; do
		new_root
		if [ "$case" = index-not-matching-release ]; then
			publish "$work/this"
			index=$published/apt/dists/stable/main/binary-amd64/Packages
			sed -i "s/^Version: .*/Version: $next_version/" "$index"
			gzip -9nc "$index" >"$index.gz"
		else
			publish "$work/$case"
		fi
		refuses "$manager: $case" "$reason" installs
	done <"$work/refusals"
done
echo "repositories: apt, dnf and zypper install, upgrade and refuse as expected"
sh "$source_dir/tests/pacman.sh" "$source_dir" "$work" "$version" "$next_version"
