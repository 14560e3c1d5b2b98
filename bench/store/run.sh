#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Main-thread waits on the store and the Secret Service at start, now and as before (see
# store_startup_bench.cpp), inside a private session bus with an unlocked gnome-keyring, as the
# tests run. The first Secret Service call of a process is measured in processes of its own,
# the two kinds interleaved.
# Usage: bench/store/run.sh [runs]     (after cmake --build --preset release --target veltroa-store-startup-bench)
set -euo pipefail
cd "$(dirname "$0")/../.."
bench=$(realpath "${BENCH:-build/bin/veltroa-store-startup-bench}")
[ -x "$bench" ] || { echo "build first: cmake --build --preset release --target veltroa-store-startup-bench"; exit 1; }
if [ -z "${VELTROA_BENCH_SESSION:-}" ]; then
    exec env VELTROA_BENCH_SESSION=1 dbus-run-session -- bash "$0" "$@"
fi
runs="${1:-9}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$HOME" "$XDG_DATA_HOME" && mkdir -m 700 -p "$XDG_RUNTIME_DIR"
keyring_env=$(printf 'veltroa-bench' | gnome-keyring-daemon --unlock --components=secrets --daemonize)
for line in $keyring_env; do export "$line"; done
cd build
"$bench" "$runs"
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
cold=$(for i in $(seq "$runs"); do
    echo now $("$bench" cold)
    echo before $("$bench" cold-before)
done)
printf '  token at start, first call of the process  %8.2f  %8.2f   (answer after %.2f)\n' \
    "$(echo "$cold" | awk '$1=="now" {print $2}' | median)" \
    "$(echo "$cold" | awk '$1=="before" {print $2}' | median)" \
    "$(echo "$cold" | awk '$1=="now" {print $3}' | median)"
