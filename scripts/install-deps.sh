#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages that building, running and testing need, when any is missing.
set -euo pipefail

packages=(
    cmake ninja-build g++ lld pkg-config git
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev libxkbcommon-dev libxcb1-dev
    libicu-dev nlohmann-json3-dev libsimdjson-dev libsqlite3-dev sqlite3 libsecret-1-dev libgumbo-dev
    libcpp-httplib-dev libsodium-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools
    fonts-dejavu-core
    python3-dbusmock at-spi2-core python3-pyatspi desktop-file-utils appstream dpkg-dev file
    x11-utils libglib2.0-bin
    lintian
    weston qt6-wayland libwayland-dev wayland-protocols qt6-base-private-dev
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
