#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The part of scripts/test.sh that runs inside the private D-Bus session.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
build=build
[ "$preset" = release ] || build="build-$preset"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
export XDG_RUNTIME_DIR="$scratch/runtime" XDG_CACHE_HOME="$scratch/cache"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

# A password on standard input creates the login keyring and unlocks it.
keyring_env=$(printf 'veltroa-tests' | gnome-keyring-daemon --unlock --components=secrets --daemonize)
for line in $keyring_env; do export "$line"; done
export VELTROA_REQUIRE_SECRET_SERVICE=1

status=0
ctest --preset "$preset" -j 2 || status=$?
if [ "${VELTROA_TSAN:-}" = 1 ]; then
    echo "The threaded parts under ThreadSanitizer"
    ctest --preset tsan -j 2 || status=$?
fi

# The real binary must start and keep running under a real X server, and under a real Wayland
# compositor (a headless Weston, with no X server to fall back on).
smoke() {
    local name=$1 code=0
    shift
    echo "Starting $build/bin/veltroa under $name for 5 seconds"
    timeout --preserve-status -s TERM 5 "$@" "$build/bin/veltroa" >"$scratch/smoke.log" 2>&1 || code=$?
    # 143: ended by our TERM after 5 s, which is what we want.
    if [ "$code" -eq 125 ]; then
        cat "$scratch/smoke.log"
        echo "$name did not start"
        status=1
    elif [ "$code" -ne 0 ] && [ "$code" -ne 143 ]; then
        cat "$scratch/smoke.log"
        echo "veltroa exited with status $code during the smoke run under $name"
        status=1
    elif grep -q 'Could not load the Qt platform plugin\|Failed to create wl_display' "$scratch/smoke.log"; then
        cat "$scratch/smoke.log"
        echo "veltroa did not reach $name"
        status=1
    else
        echo "veltroa ran for 5 seconds under $name without crashing"
    fi
}
smoke Xvfb xvfb-run -a
smoke Weston scripts/weston-run.sh
exit "$status"
