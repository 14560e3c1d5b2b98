#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Measures the Debian package on a clean Debian 12: builds a minimal system with debootstrap (from
# the mirror this machine's apt uses), installs build/packages/veltroa_*.deb into it with apt-get
# (which pulls every dependency), and starts the installed program there under Xvfb.
# Prints: the package's size, the download and install time of apt-get, the installed size of
# the package with its dependencies, and whether the program started.
# Needs root, debootstrap and a built package (cd build && cpack -G DEB). Not part of the tests:
# it downloads a few hundred megabytes.
# Usage: bench/package/clean_install.sh [chroot folder]   (default: a scratch folder, removed)
set -euo pipefail
cd "$(dirname "$0")/../.."
deb=$(ls build/packages/veltroa_*.deb)
root="${1:-$(mktemp -d)}"
keep_root="${1:+yes}"
mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" {print $2; exit}' /etc/apt/sources.list)

mounted=()
cleanup() {
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" || true; done
    [ -n "$keep_root" ] || rm -rf "$root"
}
trap cleanup EXIT

if [ ! -x "$root/usr/bin/apt-get" ]; then
    echo "clean-install: debootstrap bookworm (minbase) into $root"
    debootstrap --variant=minbase bookworm "$root" "$mirror" >/dev/null
fi
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
cp "$deb" "$root/tmp/"
chroot "$root" apt-get update -qq
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq --auto-remove veltroa >/dev/null 2>&1 || true
chroot "$root" apt-get clean
base_kib=$(du -sk --exclude=proc "$root" | cut -f1)
base_packages=$(chroot "$root" dpkg-query -W -f '${Package}\n' | wc -l)

start=$(date +%s%N)
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --download-only "/tmp/$(basename "$deb")" >/dev/null
downloaded=$(date +%s%N)
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "/tmp/$(basename "$deb")" >/dev/null
installed=$(date +%s%N)
chroot "$root" apt-get clean
after_kib=$(du -sk --exclude=proc "$root" | cut -f1)

echo "clean-install: package $(basename "$deb"): $(stat -c %s "$deb") bytes"
echo "clean-install: apt-get download of the package's dependencies: $(((downloaded - start) / 1000000)) ms"
echo "clean-install: apt-get install (unpack and configure, from the local cache): $(((installed - downloaded) / 1000000)) ms"
echo "clean-install: disk used by the package and its dependencies: $(((after_kib - base_kib) / 1024)) MiB"
echo "clean-install: packages pulled: $(($(chroot "$root" dpkg-query -W -f '${Package}\n' | wc -l) - base_packages))"
# The package alone, its dependencies already there (an upgrade, or CI's machine).
chroot "$root" dpkg -r veltroa >/dev/null
start=$(date +%s%N)
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "/tmp/$(basename "$deb")" >/dev/null
echo "clean-install: apt-get install of the package alone: $((($(date +%s%N) - start) / 1000000)) ms"

# The installed program, started from the chroot on an X server of this machine.
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" && mounted+=("$root/tmp/.X11-unix")
cat >"$root/tmp/start.sh" <<'SCRIPT'
export HOME=/tmp/home XDG_RUNTIME_DIR=/tmp/runtime
mkdir -p "$HOME" && mkdir -m 700 -p "$XDG_RUNTIME_DIR"
timeout --preserve-status -s TERM 8 veltroa
SCRIPT
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c \
    "cp \"\$XAUTHORITY\" '$root/tmp/xauth' && chroot '$root' env DISPLAY=\"\$DISPLAY\" XAUTHORITY=/tmp/xauth bash /tmp/start.sh" ||
    status=$?
if [ "$status" -eq 143 ]; then
    echo "clean-install: the installed program started and ran for 8 seconds"
else
    echo "clean-install: the installed program ended with status $status"
    exit 1
fi
