#!/usr/bin/env bash
# Cold start to first painted frame and resident memory at that moment, for Veltroa and for a
# bare Qt window of the same size, under Xvfb; median of N runs each (default 5), interleaved.
# Usage: bench/startup/run.sh [runs]     (after scripts/build.sh release)
set -euo pipefail
cd "$(dirname "$0")/../.."
runs="${1:-5}"
probe=${PROBE:-build/bin/veltroa-startup-probe}
[ -x "$probe" ] || { echo "build first: scripts/build.sh release"; exit 1; }

profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
export XDG_DATA_HOME="$profile/data" XDG_RUNTIME_DIR="$profile/runtime"
mkdir -p "$XDG_DATA_HOME" && mkdir -m 700 -p "$XDG_RUNTIME_DIR"

measure() { # prints "ms kib"
    local start out painted rss
    start=$(date +%s%N)
    out=$("$probe" "$@" 2>/dev/null | tail -n 1)
    painted=${out#painted_ns=}; painted=${painted%% *}
    rss=${out##*rss_kib=}
    echo "$(( (painted - start) / 1000 )) $rss"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$runs"
fi
results=$(for i in $(seq "$runs"); do
    echo app $(measure)
    echo bare $(measure --bare)
done)
for kind in app bare; do
    us=$(echo "$results" | awk -v k=$kind '$1==k {print $2}' | median)
    kib=$(echo "$results" | awk -v k=$kind '$1==k {print $3}' | median)
    printf '%-5s first paint %6.1f ms   resident %6.1f MiB   (median of %d)\n' "$kind" "$(echo "$us/1000" | bc -l)" \
        "$(echo "$kib/1024" | bc -l)" "$runs"
done
