#!/bin/sh
# Boots Debian's own kernel under QEMU, a kernel that runs 32-bit code, with
# this machine's files over 9p (all read-only but BUILD_DIR), runs COMMAND
# there and powers off. RUN_DIR/step names the step the guest reached.
# usage: boot.sh BUILD_DIR RUN_DIR LIMIT_SECONDS COMMAND...
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
run=$(cd "$2" && pwd)
limit=$3
shift 3
vm=$build/vm

fail() {
	echo "virtual machine: $*" >&2
	exit 1
}
case $run in
"$build"/*) ;;
*) fail "$run is outside $build, the only folder the guest may write" ;;
esac
command -v qemu-system-x86_64 >/dev/null || fail "qemu-system-x86_64 is missing: install qemu-system-x86"
command -v cpio >/dev/null || fail "cpio is missing: install cpio"

# apt reads every package list afresh for each command unless it may keep
# a cache, which this machine's configuration does not: the commands below
# share one of their own, made by the first and removed with the rest.
apt_cache=--option=Dir::Cache::pkgcache=$vm/pkgcache.bin

# The files MEMBER... (tar's patterns) of a Debian package, downloaded once
# into the cache and unpacked, not installed.
unpacked() { # PACKAGE MEMBER...
	package=$1
	shift
	if [ ! -d "$vm/$package" ]; then
		rm -rf "$vm/$package.tmp" "$vm/$package"_*.deb
		(cd "$vm" && { apt-get "$apt_cache" download "$package" ||
			{ apt-get update && apt-get "$apt_cache" download "$package"; }; }) >&2 ||
			fail "cannot download the Debian package $package"
		mkdir -p "$vm/$package.tmp"
		dpkg-deb --fsys-tarfile "$vm/$package"_*.deb | tar -x -C "$vm/$package.tmp" --wildcards "$@" ||
			fail "$package lacks one of: $*"
		mv "$vm/$package.tmp" "$vm/$package"
	fi
	echo "$vm/$package"
}

# The kernel and a BusyBox initramfs with the modules for virtio, 9p and
# overlayfs, made once; init loads the modules in the order they depend on
# each other.
modules="virtio_ring virtio virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci 9pnet 9pnet_virtio netfs fscache 9p overlay"
kernel_files() { # PACKAGE: unpacked, the kernel and those modules
	set -- "$1" './boot/vmlinuz-*'
	for module in $modules; do
		set -- "$@" "*/$module.ko"
	done
	unpacked "$@"
}
if [ ! -f "$vm/initramfs.gz" ]; then
	mkdir -p "$vm"
	kernel_package=$(apt-cache "$apt_cache" depends linux-image-amd64 | awk '/Depends: linux-image-/ { print $2; exit }')
	[ -n "$kernel_package" ] || fail "apt knows no kernel for linux-image-amd64; run apt-get update"
	kernel=$(kernel_files "$kernel_package")
	busybox=$(unpacked busybox-static ./bin/busybox)
	root=$vm/initramfs.tmp
	rm -rf "$root"
	mkdir -p "$root/bin" "$root/modules" "$root/proc" "$root/mnt"
	cp "$busybox/bin/busybox" "$root/bin/"
	for module in $modules; do
		found=$(find "$kernel/lib/modules" -name "$module.ko")
		[ -n "$found" ] || fail "$kernel_package has no module $module"
		cp "$found" "$root/modules/"
		echo "$module" >>"$root/modules/order"
	done
	cp "$kernel"/boot/vmlinuz-* "$vm/vmlinuz"
	(cd "$root" && find . | LC_ALL=C sort | cpio -o -H newc --quiet) | gzip -n >"$vm/initramfs.tmp.gz"
	mv "$vm/initramfs.tmp.gz" "$vm/initramfs.gz"
	# The two files above are all that a boot needs.
	rm -rf "$root" "$kernel" "$busybox" "$vm"/*.deb "$vm/pkgcache.bin"
fi

rm -f "$run/step" "$run/steps" "$run/console.log"
# The guest's first process goes in at each boot, a second archive after the
# cached one, so that a change to it takes effect without a new initramfs.
(cd "$here" && echo init | cpio -o -H newc --quiet) | gzip -n | cat "$vm/initramfs.gz" - >"$run/initramfs.gz"
for word in "$@"; do printf "'%s' " "$word"; done >"$run/command"

# TCG, as there is no KVM here, on QEMU's plain 64-bit processor: offered
# AVX and the rest of "max", the C library and Wine choose code that TCG
# emulates slowly, and the cases take markedly longer. It has no SMAP, whose
# emulation faults the stack reads of an IRET back to 32-bit code.
# One processor: with two, on a busy machine, one stalls while the host has
# descheduled the other, which holds a lock it waits for; Wine's first boot
# beside two busy loops took 245 s so, and 115 s on one.
status=0
started=$(date +%s.%N)
timeout -k 10 "$limit" qemu-system-x86_64 -accel tcg,thread=multi -cpu qemu64 -smp "${VM_PROCESSORS:-1}" -m 2048 \
	-nodefaults -display none -no-reboot -serial "file:$run/console.log" \
	-kernel "$vm/vmlinuz" -initrd "$run/initramfs.gz" \
	-append "console=ttyS0 quiet panic=-1 horvit.build=$build horvit.run=$run" \
	-virtfs local,path=/,mount_tag=host,security_model=none,readonly=on,multidevs=remap \
	-virtfs "local,path=$build,mount_tag=build,security_model=none,multidevs=remap" || status=$?

# What each step took by the guest's clock, the kernel's start up to the
# mounts ("started") first, and the whole boot by this machine's.
awk -v whole="$(echo "$started $(date +%s.%N)" | awk '{ printf "%.1f", $2 - $1 }')" '
	{ name[NR] = $1; at[NR] = $2 }
	END {
		line = sprintf("virtual machine: %s s in all; started in %.1f s", whole, at[1])
		for (i = 2; i <= NR; i++) line = line sprintf(", %s %.1f s", name[i - 1], at[i] - at[i - 1])
		print line
	}' "$run/steps" >&2 2>/dev/null || true
step=$(cat "$run/step" 2>/dev/null || echo boot)
if [ "$step" != done ]; then
	tail -n 20 "$run/console.log" >&2 || true
	[ "$status" -eq 124 ] && fail "killed after $limit s in step: $step"
	fail "stopped in step: $step (QEMU status $status)"
fi
