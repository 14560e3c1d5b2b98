#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian packages, checks what they hold and what they depend on, has lintian check
# them (any error or warning fails), installs the
# application's package and starts the installed program from its menu entry under Xvfb: it must
# open its window with the entry's window class and the icon, and a second start must hand over to
# the first window instead of opening another.
#
# On CI (CI=true, as root, on a machine that is thrown away) the package is installed for real
# with apt-get and purged afterwards. Anywhere else it is unpacked into a scratch folder and
# started from there, and apt only simulates the installation, so a developer's system is never
# changed.
# Usage: scripts/package-check.sh   (after a release build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build

fail() {
    echo "package-check: $*" >&2
    exit 1
}

cmake --build --preset release --target veltroa veltroa-devservice >/dev/null
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/packages/veltroa_*.deb)
service_deb=$(ls "$build"/packages/veltroa-devservice_*.deb)

files() { dpkg-deb --fsys-tarfile "$1" | tar -t | grep -v '/$' | sed 's|^\./||' | sort; }
expected="usr/bin/veltroa
usr/share/applications/com.veltroa.app.desktop
usr/share/doc/veltroa/changelog.gz
usr/share/doc/veltroa/copyright
usr/share/icons/hicolor/128x128/apps/com.veltroa.app.png
usr/share/icons/hicolor/128x128@2/apps/com.veltroa.app.png
usr/share/icons/hicolor/32x32/apps/com.veltroa.app.png
usr/share/icons/hicolor/scalable/apps/com.veltroa.app.svg
usr/share/man/man1/veltroa.1.gz
usr/share/metainfo/com.veltroa.app.metainfo.xml"
diff -u <(echo "$expected") <(files "$deb") || fail "$(basename "$deb") does not hold the expected files"
expected_service="usr/bin/veltroa-devservice
usr/share/doc/veltroa-devservice/changelog.gz
usr/share/doc/veltroa-devservice/copyright
usr/share/man/man1/veltroa-devservice.1.gz"
diff -u <(echo "$expected_service") <(files "$service_deb") ||
    fail "$(basename "$service_deb") does not hold the expected files"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6network6 libqt6dbus6 libicu72 libsecret-1-0 libsqlite3-0 qt6-wayland qt6-base-abi; do
    grep -q "$library" <<<"$depends" || fail "Depends does not name $library: $depends"
done
echo "package-check: $(basename "$deb"): $(stat -c %s "$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "package-check: Depends: $depends"
# Debian's own checks. Nothing is suppressed: every tag that fires is a fault to fix. lintian
# warns on stderr when run as root, which CI does; that line is not a finding.
lintian --fail-on error,warning "$deb" "$service_deb" 2> >(grep -v '^running with root privileges is not recommended!$' >&2) ||
    fail "lintian reports errors or warnings"
echo "package-check: lintian accepts both packages"

scratch=$(mktemp -d)
installed=false
cleanup() {
    if [ "$installed" = true ]; then
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -o DPkg::Lock::Timeout=120 veltroa >/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ]; then
    started=$(date +%s%N)
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=120 "$(realpath "$deb")" >"$scratch/apt.log" 2>&1 ||
        { cat "$scratch/apt.log"; fail "apt-get install failed"; }
    installed=true
    echo "package-check: apt-get install took $((($(date +%s%N) - started) / 1000000)) ms"
    root=/
else
    apt-get install -s -o Debug::NoLocking=1 "$(realpath "$deb")" >"$scratch/apt.log" 2>&1 ||
        { cat "$scratch/apt.log"; fail "apt cannot satisfy the package's dependencies"; }
    root="$scratch/root"
    dpkg-deb -x "$deb" "$root"
    echo "package-check: not on CI: unpacked into a scratch folder instead of installing"
fi
entry="$root/usr/share/applications/com.veltroa.app.desktop"
desktop-file-validate "$entry" || fail "the installed desktop entry is not valid"
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")

# Started as a menu would start it: the entry's Exec line, found on PATH.
cat >"$scratch/launch.sh" <<'SCRIPT'
set -euo pipefail
entry=$1 wm_class=$2
window() { xwininfo -root -children | grep -F "(\"veltroa\" \"$wm_class\")" | awk '{print $1}'; }
gio launch "$entry"
for _ in $(seq 300); do
    [ -n "$(window)" ] && break
    sleep 0.1
done
id=$(window)
[ -n "$id" ] || { echo "no window of class $wm_class appeared"; exit 1; }
pid=$(xprop -id "$id" _NET_WM_PID | awk '{print $3}')
trap 'kill "$pid" 2>/dev/null || true' EXIT
# The icon follows the window's first frame.
for _ in $(seq 50); do
    icons=$(xprop -id "$id" _NET_WM_ICON | grep -c 'Icon (' || true)
    [ "$icons" -ge 1 ] && break
    sleep 0.1
done
[ "$icons" -ge 1 ] || { echo "the window has no icon"; exit 1; }
echo "window $id of class $wm_class with $icons icon sizes, process $pid"
# A second start for the same profile hands over to the first window and ends.
timeout 30 veltroa || { echo "the second start did not end by itself (status $?)"; exit 1; }
[ "$(window | wc -l)" -eq 1 ] || { echo "a second window opened"; exit 1; }
kill -0 "$pid" || { echo "the first copy has gone"; exit 1; }
echo "a second start handed over to the first window"
SCRIPT
mkdir -p "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/runtime"
chmod 700 "$scratch/runtime"
HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime" \
    PATH="$root/usr/bin:$PATH" dbus-run-session -- xvfb-run -a bash "$scratch/launch.sh" "$entry" "$wm_class" ||
    fail "the installed program did not start from its menu entry as it should"
echo "package-check: the installed program starts from its menu entry"
