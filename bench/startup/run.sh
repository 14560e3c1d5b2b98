#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Start-up of Veltroa against a bare Qt window of the same size (1280 x 800), under Xvfb with a
# private session bus and an unlocked keyring, the runs interleaved so that a busy machine weighs
# on all of them alike. Figures, each the median of N runs (default 7):
#   first paint   exec -> first painted frame, no service reachable (the default https origin)
#   live prices   exec -> first frame painted with the stand-in service's quotes, on a free port
#   warm figures  exec -> first painted frame of the same profile with a warm cache: the last
#                 known figures are in that frame, before any answer
#   resident      resident memory at the first painted frame
#   CPU           CPU time of the process (all threads) up to the first painted frame
# and the ratios to the bare window's first paint.
# Usage: bench/startup/run.sh [runs]        (after scripts/build.sh release)
#   PROBE=path      the probe to measure (default build/bin/veltroa-startup-probe)
#   BASELINE=path   a second probe, measured in the same runs (for example one built from main)
#   SERVICE=path    the stand-in service (default build/bin/veltroa-devservice)
set -euo pipefail
cd "$(dirname "$0")/../.."
runs="${1:-7}"
probe=${PROBE:-build/bin/veltroa-startup-probe}
baseline=${BASELINE:-}
service=${SERVICE:-build/bin/veltroa-devservice}
. bench/app_session.sh
bench_session "$runs"
# A profile without settings (the default https origin, unreachable) and one that points at the
# stand-in service.
mkdir -p "$scratch/offline/com.veltroa.app"
bench_live_profile "$scratch/live"

# Prints "first_paint_us rss_kib live_us cpu_us" for one start (live_us is - without a service).
measure() {
    local profile=$1 start out painted rss cpu live=-
    shift
    start=$(date +%s%N)
    out=$(XDG_DATA_HOME="$scratch/$profile" "$@" 2>/dev/null)
    painted=$(sed -n 's/^painted_ns=\([0-9]*\).*/\1/p' <<<"$out")
    rss=$(sed -n 's/.*rss_kib=\([0-9]*\).*/\1/p' <<<"$out")
    cpu=$(sed -n 's/^painted_ns=.*cpu_us=\([0-9]*\).*/\1/p' <<<"$out")
    if grep -q '^live_ns=' <<<"$out"; then
        live=$(sed -n 's/^live_ns=\(-*[0-9]*\).*/\1/p' <<<"$out")
        [ "$live" -gt 0 ] && live=$(( (live - start) / 1000 )) || live=-
    fi
    echo "$(( (painted - start) / 1000 )) $rss $live $cpu"
}

median() { sort -n | awk '{a[NR]=$1} END {if (NR) print a[int((NR+1)/2)]; else print "nan"}'; }

kinds=(app)
[ -n "$baseline" ] && kinds+=(baseline)
# One live start first, so that every measured live start finds the cache warm.
XDG_DATA_HOME="$scratch/live" "$probe" --live "$origin" >/dev/null 2>&1 || true
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
results=$(for i in $(seq "$runs"); do
    echo "bare $(measure offline "$probe" --bare)"
    for kind in "${kinds[@]}"; do
        program=$probe
        [ "$kind" = baseline ] && program=$baseline
        echo "$kind $(measure offline "$program")"
        echo "$kind-live $(measure live "$program" --live "$origin")"
    done
done)
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

column() { awk -v k="$1" -v c="$2" '$1==k && $c!="-" {print $c}' <<<"$results" | median; }
bare_us=$(column bare 2)
printf '%-9s first paint %7.1f ms                resident %5.1f MiB   CPU %5.1f ms\n' bare \
    "$(bc -l <<<"$bare_us/1000")" "$(bc -l <<<"$(column bare 3)/1024")" "$(bc -l <<<"$(column bare 5)/1000")"
for kind in "${kinds[@]}"; do
    paint_us=$(column "$kind" 2)
    live_us=$(column "$kind-live" 4)
    printf '%-9s first paint %7.1f ms (%4.2f x bare)   resident %5.1f MiB   CPU %5.1f ms   live prices %7.1f ms (%4.2f x bare paint)\n' \
        "$kind" "$(bc -l <<<"$paint_us/1000")" "$(bc -l <<<"$paint_us/$bare_us")" \
        "$(bc -l <<<"$(column "$kind" 3)/1024")" "$(bc -l <<<"$(column "$kind" 5)/1000")" \
        "$(bc -l <<<"$live_us/1000")" "$(bc -l <<<"$live_us/$bare_us")"
    warm_us=$(column "$kind-live" 2)
    printf '%-9s warm cache: first frame, with the last known figures, %7.1f ms (%4.2f x bare paint)\n' \
        "$kind" "$(bc -l <<<"$warm_us/1000")" "$(bc -l <<<"$warm_us/$bare_us")"
done
echo "(median of $runs runs each, interleaved)"
[ -n "${VERBOSE:-}" ] && echo "$results"
exit 0
