#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs a command as a client of its own headless Weston, as xvfb-run does for X: a private
# runtime folder, QT_QPA_PLATFORM=wayland and no DISPLAY, so that Qt cannot fall back to X11.
# Exits with the command's status, or 125 when Weston did not come up.
# Usage: scripts/weston-run.sh command [arguments…]
set -uo pipefail
runtime=$(mktemp -d)
chmod 700 "$runtime"
socket=wayland-veltroa
XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --socket="$socket" --width=1920 --height=1080 --idle-time=0 \
    --no-config --log="$runtime/weston.log" &
weston=$!
cleanup() {
    kill "$weston" 2>/dev/null && wait "$weston" 2>/dev/null
    rm -rf "$runtime"
}
trap cleanup EXIT
for _ in $(seq 100); do
    [ -S "$runtime/$socket" ] && break
    kill -0 "$weston" 2>/dev/null || break
    sleep 0.1
done
if [ ! -S "$runtime/$socket" ]; then
    echo "weston did not start" >&2
    cat "$runtime/weston.log" >&2
    exit 125
fi
env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland "$@"
