#!/usr/bin/env bash
# Main-thread waits on the store and the Secret Service at start (see store_startup_bench.cpp),
# inside a private session bus with an unlocked gnome-keyring, as the tests run.
# Usage: bench/store/run.sh [runs]     (after cmake --build --preset release --target veltroa-store-startup-bench)
set -euo pipefail
cd "$(dirname "$0")/../.."
bench=$(realpath "${BENCH:-build/bin/veltroa-store-startup-bench}")
[ -x "$bench" ] || { echo "build first: cmake --build --preset release --target veltroa-store-startup-bench"; exit 1; }
if [ -z "${VELTROA_BENCH_SESSION:-}" ]; then
    exec env VELTROA_BENCH_SESSION=1 dbus-run-session -- bash "$0" "$@"
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$HOME" "$XDG_DATA_HOME" && mkdir -m 700 -p "$XDG_RUNTIME_DIR"
keyring_env=$(printf 'veltroa-bench' | gnome-keyring-daemon --unlock --components=secrets --daemonize)
for line in $keyring_env; do export "$line"; done
cd build && "$bench" "$@"
