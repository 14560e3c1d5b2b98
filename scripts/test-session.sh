#!/usr/bin/env bash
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

# The real binary must start and keep running under a real X server.
echo "Starting $build/bin/veltroa under Xvfb for 5 seconds"
smoke=0
timeout --preserve-status -s TERM 5 xvfb-run -a "$build/bin/veltroa" || smoke=$?
# 143: ended by our TERM after 5 s, which is what we want.
if [ "$smoke" -ne 0 ] && [ "$smoke" -ne 143 ]; then
    echo "veltroa exited with status $smoke during the smoke run"
    status=1
else
    echo "veltroa ran for 5 seconds without crashing"
fi
exit "$status"
