#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# What Veltroa costs while it sits on the markets view with live prices: CPU seconds and wake-ups
# (context switches of all its threads) over a window of time, and the display server's CPU
# seconds in the same window. Runs once under Xvfb and once under a headless Weston (Wayland), in
# one private session bus, against the stand-in service on a free port; the window is shown and
# exposed the whole time, and the count starts 5 s after the first live prices were painted. The
# 30 s and 120 s refreshes fall inside the window.
# Usage: bench/idle/run.sh [seconds]        (default 120; after scripts/build.sh release)
#   PLATFORMS="xcb wayland"   the platforms to measure on, in this order
#   PROBE=path      the build to measure (default build/bin/veltroa-startup-probe)
#   BASELINE=path   a second build, measured after the first in the same session
#   SERVICE=path    the stand-in service (default build/bin/veltroa-devservice)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-120}"
probe=${PROBE:-build/bin/veltroa-startup-probe}
baseline=${BASELINE:-}
service=${SERVICE:-build/bin/veltroa-devservice}
platforms=${PLATFORMS:-xcb wayland}
. bench/app_session.sh
bench_session "$seconds"
case " $platforms " in *" wayland "*) bench_wayland ;; esac

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
switches() { # voluntary involuntary, summed over the threads
    cat /proc/"$1"/task/*/status 2>/dev/null |
        awk '/^voluntary_ctxt_switches/ {v += $2} /^nonvoluntary_ctxt_switches/ {n += $2} END {print v + 0, n + 0}'
}

measure() {
    local name=$1 program=$2 platform=$3 profile="$scratch/$1-$3" server
    bench_live_profile "$profile"
    if [ "$platform" = wayland ]; then
        server=$compositor
        env -u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$wayland_display" XDG_DATA_HOME="$profile" \
            "$program" --live "$origin" --stay >"$scratch/$name-$platform.out" 2>/dev/null &
    else
        server=$xserver
        env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$profile" \
            "$program" --live "$origin" --stay >"$scratch/$name-$platform.out" 2>/dev/null &
    fi
    local pid=$!
    bench_pids+=("$pid")
    for _ in $(seq 300); do grep -q '^live_ns=' "$scratch/$name-$platform.out" && break; sleep 0.1; done
    grep -q '^live_ns=' "$scratch/$name-$platform.out" || { echo "$name: no live prices"; return 1; }
    sleep 5
    local cpu0 sw0 x0 cpu1 sw1 x1
    cpu0=$(cpu_ticks "$pid"); sw0=$(switches "$pid"); x0=$([ -n "$server" ] && cpu_ticks "$server" || echo 0)
    sleep "$seconds"
    cpu1=$(cpu_ticks "$pid"); sw1=$(switches "$pid"); x1=$([ -n "$server" ] && cpu_ticks "$server" || echo 0)
    kill "$pid"; wait "$pid" 2>/dev/null || true
    read -r v0 n0 <<<"$sw0"; read -r v1 n1 <<<"$sw1"
    printf '%-9s %-8s CPU %5.2f s   context switches %6d (%5.1f/s; voluntary %d, involuntary %d)   display server CPU %5.2f s   over %d s\n' \
        "$name" "$platform" "$(bc -l <<<"($cpu1 - $cpu0) / $ticks")" "$(( v1 + n1 - v0 - n0 ))" \
        "$(bc -l <<<"($v1 + $n1 - $v0 - $n0) / $seconds")" "$(( v1 - v0 ))" "$(( n1 - n0 ))" \
        "$(bc -l <<<"($x1 - $x0) / $ticks")" "$seconds"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for platform in $platforms; do
    measure app "$probe" "$platform"
    if [ -n "$baseline" ]; then measure baseline "$baseline" "$platform"; fi
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
